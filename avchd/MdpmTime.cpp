/*
 * Finds the start of an MDPM message in a source packet and turns its tags into a recording time.
 * findMdpmStart answers where the tag data begins and how long it is; decodeMdpm reads the
 * collected bytes tag by tag. A result of 0 means no usable time.
 */
#include "avchd/MdpmTime.h"

#include <cstring>
#include <ctime>

#include "avchd/SourcePacket.h"

namespace {

constexpr uint8_t kMdpmUuid[16] = {0x17, 0xEE, 0x8C, 0x60, 0xF8, 0x4D, 0x11, 0xD9,
                                   0x8C, 0xD6, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66};
// Skips the 4-byte arrival-time header and the 4-byte transport packet header.
constexpr uint32_t kFirstSearched = 8;
constexpr uint32_t kLastSearched = 165;
constexpr uint32_t kUuidAndNameBytes = 20;
constexpr uint8_t kDateTag = 0x18;
constexpr uint8_t kTimeTag = 0x19;

// 0x59 gives 5 * 10 + 9 = 59.
int bcd(uint8_t value) { return (value >> 4) * 10 + (value & 0x0F); }

struct Tag {
  uint8_t id;
  uint8_t data[4];
};

// Reads the tag at pos, dropping an emulation-prevention byte inside it; answers the bytes used, or
// 0 when the tag does not lie whole inside the data.
uint32_t readTag(const uint8_t* data, uint32_t length, uint32_t pos, Tag& tag) {
  if (pos + 5 > length) return 0;
  tag.id = data[pos];
  std::memcpy(tag.data, data + pos + 1, 4);
  // Past the end this answers 0xFF, which fails the tests below, so no byte outside the data is
  // read.
  const auto at = [&](uint32_t i) { return pos + i < length ? data[pos + i] : 0xFFu; };
  if (tag.data[2] == 0 && tag.data[3] == 0 && at(5) == 3 && at(6) <= 3) return 6;
  // Here the 3 sits in the last data byte: 20 00 00 03 followed by 01 becomes 20 00 00 01, six
  // bytes used with the id.
  if (tag.data[1] == 0 && tag.data[2] == 0 && tag.data[3] == 3 && at(5) <= 3) {
    tag.data[3] = data[pos + 5];
    return 6;
  }
  return 5;
}

int64_t localSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  // Lets mktime decide whether daylight saving time applies.
  parts.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&parts);
  return seconds == static_cast<std::time_t>(-1) ? 0 : static_cast<int64_t>(seconds);
}

}  // namespace

std::optional<MdpmStart> findMdpmStart(const uint8_t* packet) {
  for (uint32_t i = kFirstSearched; i <= kLastSearched;) {
    // A start code, NAL unit type 6 (SEI) and payload type 5 (unregistered user data).
    if (packet[i] != 0 || packet[i + 1] != 0 || packet[i + 2] != 1 || (packet[i + 3] & 0x1F) != 6 ||
        packet[i + 4] != 5) {
      ++i;
      continue;
    }
    uint32_t pos = i + 5;
    // The size is a sum of bytes that ends with the first one below 0xFF: FF 0A gives 265.
    uint32_t size = 0;
    while (pos < kSourcePacketSize && packet[pos] == 0xFF) size += packet[pos++];
    if (pos >= kSourcePacketSize) return std::nullopt;
    size += packet[pos++];
    if (pos + kUuidAndNameBytes > kSourcePacketSize) return std::nullopt;
    if (std::memcmp(packet + pos, kMdpmUuid, sizeof kMdpmUuid) != 0) {
      ++i;
      continue;
    }
    if (std::memcmp(packet + pos + 16, "MDPM", 4) != 0) {
      i += 16;
      continue;
    }
    if (size < kUuidAndNameBytes) return std::nullopt;
    return MdpmStart{pos + kUuidAndNameBytes, size - kUuidAndNameBytes};
  }
  return std::nullopt;
}

int64_t decodeMdpm(const uint8_t* data, uint32_t length) {
  if (length == 0) return 0;
  const uint32_t tagCount = data[0];
  bool dateRead = false;
  bool timeRead = false;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  uint32_t pos = 1;
  for (uint32_t n = 0; n < tagCount; ++n) {
    Tag tag;
    const uint32_t used = readTag(data, length, pos, tag);
    // Tags read before the data ran out still count.
    if (used == 0) break;
    pos += used;
    if (tag.id == kDateTag) {
      dateRead = true;
      // 0x20 and 0x09 give 2009.
      year = bcd(tag.data[1]) * 100 + bcd(tag.data[2]);
      month = bcd(tag.data[3]);
    } else if (tag.id == kTimeTag) {
      timeRead = true;
      day = bcd(tag.data[0]);
      hour = bcd(tag.data[1]);
      minute = bcd(tag.data[2]);
      second = bcd(tag.data[3]);
    }
    // Nothing after the time tag is read, so the date tag has to come before it.
    if (tag.id >= kTimeTag) break;
  }
  const bool valid = dateRead && timeRead && year > 1970 && year <= 3000 && month >= 1 && month <= 12 &&
                     day >= 1 && day <= 31 && hour <= 23 && minute <= 59 && second <= 59;
  return valid ? localSeconds(year, month, day, hour, minute, second) : 0;
}
