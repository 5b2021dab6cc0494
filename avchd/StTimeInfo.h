#pragma once
// The time stamps of the playlist and index extensions: a time-zone byte and 7 packed BCD bytes.
#include <array>
#include <cstdint>

#include "avchd/Bslbf.h"
#include "avchd/DatabaseOutput.h"
#include "avchd/Uimsbf.h"

using BcdDateTime = std::array<uint8_t, 7>;  // YYYY MM DD hh mm ss, two digits a byte

struct ST_TIME_ZONE {
  Bslbf<1> flag;
  Bslbf<1> sign;  // 1 at or west of UTC
  Uimsbf<4, uint8_t> hours;
  Bslbf<1> halfHour;

  // From a bias in minutes, UTC minus local standard time.
  static ST_TIME_ZONE fromBias(int biasMinutes);
};

struct ST_TIME_INFO {
  ST_TIME_ZONE zone;
  Bslbf<56> dateTime;

  static ST_TIME_INFO of(const ST_TIME_ZONE& zone, const BcdDateTime& dateTime);
};

// The 8 bytes of a time info: a zero bit, the zone's fields, then the date and time.
void writeTimeInfo(DatabaseOutput& out, const ST_TIME_INFO& time);

// The end of the playlist's and the index's time blocks: 0xFFFF, the time info, a reserved byte,
// 0x91 0x00 and 259 zero bytes.
void writeTimeBlockTail(DatabaseOutput& out, const ST_TIME_INFO& time);
