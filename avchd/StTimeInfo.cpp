/*
 * Builds time stamps from a zone and BCD digits and writes them bit by bit, so the order of the
 * write calls is the stored layout.
 */
#include "avchd/StTimeInfo.h"

#include <cstdlib>
#include <vector>

#include "avchd/DatabaseSections.h"

// A bias of -330 minutes gives -5 hours, so sign 0, hours 5 and halfHour 1. Any remainder, 45
// minutes included, sets halfHour.
ST_TIME_ZONE ST_TIME_ZONE::fromBias(int biasMinutes) {
  const int hours = biasMinutes / 60;  // toward zero
  ST_TIME_ZONE zone;
  zone.sign = hours >= 0 ? 1 : 0;
  zone.hours.value = static_cast<uint8_t>(std::abs(hours));
  zone.halfHour = biasMinutes % 60 != 0 ? 1 : 0;
  return zone;
}

ST_TIME_INFO ST_TIME_INFO::of(const ST_TIME_ZONE& zone, const BcdDateTime& dateTime) {
  ST_TIME_INFO time;
  time.zone = zone;
  time.dateTime.set(std::vector<uint8_t>(dateTime.begin(), dateTime.end()));
  return time;
}

void writeTimeInfo(DatabaseOutput& out, const ST_TIME_INFO& time) {
  out.skipBits(1);
  out.write(time.zone.flag);
  out.write(time.zone.sign);
  out.write(time.zone.hours);
  out.write(time.zone.halfHour);
  out.write(time.dateTime);
}

void writeTimeBlockTail(DatabaseOutput& out, const ST_TIME_INFO& time) {
  avchd::writeUInt16(out, 0xFFFF);
  writeTimeInfo(out, time);
  out.skipBits(8);
  out.writeUInt(8, uint8_t{0x91});
  out.writeUInt(8, uint8_t{0x00});
  out.skipBits(8 * 255 + 32);
}
