/*
 * Everything here is a free function returning or filling byte buffers, with no state kept between
 * calls, so continuity counters and arrival stamps are the caller's job. Tables take a fixed
 * route: a section builder leaves its length bytes zero, psiPayload fills them in and adds the
 * CRC, and makePacket wraps the result. Elementary stream data starts with pesHeader, followed by
 * NAL units. makePacket cuts a payload that is too long rather than splitting it, so payloadRoom
 * tells a caller how much to pass each time.
 */
#include "tests/support/avchd/TsPackets.h"

#include <algorithm>
#include <cstring>

namespace testsupport {

namespace {

// Four stamp bytes plus the four-byte transport header.
constexpr uint32_t kHeaderEnd = 8;

// Splits 33 bits into groups of 3, 15 and 15, each closed by a marker bit of 1; higher bits are
// dropped. With prefix 2, 90000 becomes 21 00 05 BF 21.
void putTimeStamp(Bytes& out, uint8_t prefix, uint64_t value) {
  out.push_back(static_cast<uint8_t>(prefix << 4 | (value >> 29 & 0x0E) | 1));
  out.push_back(static_cast<uint8_t>(value >> 22));
  out.push_back(static_cast<uint8_t>((value >> 14 & 0xFE) | 1));
  out.push_back(static_cast<uint8_t>(value >> 7));
  out.push_back(static_cast<uint8_t>((value << 1 & 0xFE) | 1));
}

// Two decimal digits, one per nibble, so value must be 0 to 99: 26 gives 0x26.
uint8_t bcd(int value) { return static_cast<uint8_t>((value / 10) << 4 | value % 10); }

// Reserving first keeps GCC 12 at -O3 from a false -Warray-bounds on the vector's growth.
void append(Bytes& to, const Bytes& bytes) {
  to.reserve(to.size() + bytes.size());
  to.insert(to.end(), bytes.begin(), bytes.end());
}

// Must run before the CRC is appended, since the 4 is added for it in advance. The section needs
// its three leading bytes already; the flag bits in the high nibble of the second survive. A
// 12-byte PAT gets 13.
void putSectionLength(Bytes& section) {
  const size_t length = section.size() - 3 + 4;  // after the length field, CRC included
  section[1] = static_cast<uint8_t>((section[1] & 0xF0) | (length >> 8 & 0x0F));
  section[2] = static_cast<uint8_t>(length);
}

}  // namespace

// The 1 is the adaptation length byte, so an empty but present adaptation leaves 183. At most 183
// adaptation bytes are allowed.
uint32_t payloadRoom(const std::optional<Bytes>& adaptation) {
  return adaptation ? 184 - 1 - static_cast<uint32_t>(adaptation->size()) : 184;
}

Packet makePacket(const PacketFields& fields, const Bytes& payload) {
  Packet packet{};
  setAts(packet, fields.ats);
  packet[4] = 0x47;
  packet[5] = static_cast<uint8_t>((fields.pusi ? 0x40 : 0) | (fields.pid >> 8 & 0x1F));
  packet[6] = static_cast<uint8_t>(fields.pid);
  bool hasAdaptation = fields.adaptation.has_value() || fields.adaptationOnly;
  Bytes adaptation = fields.adaptation.value_or(Bytes{});
  size_t carried = 0;
  // The payload is ignored here, and the field takes all 183 bytes after its length byte.
  if (fields.adaptationOnly) {
    if (adaptation.empty()) adaptation.push_back(0x00);  // the flags byte
    adaptation.resize(183, 0xFF);
  } else {
    const size_t room = hasAdaptation ? 183 - adaptation.size() : 184;
    carried = std::min(payload.size(), room);
    size_t stuffing = room - carried;
    // Stuffing needs an adaptation field, whose length and flags bytes use up part of the gap. A
    // 100-byte payload leaves 84: one length byte, one flags byte and 82 of 0xFF. A 183-byte
    // payload leaves 1, which a length byte of 0 fills alone.
    if (stuffing != 0 && !hasAdaptation) {
      hasAdaptation = true;
      --stuffing;  // the length byte
      if (stuffing != 0) {
        adaptation.push_back(0x00);
        --stuffing;
      }
    }
    adaptation.insert(adaptation.end(), stuffing, 0xFF);
  }
  const uint8_t control = fields.adaptationOnly ? 0x20 : hasAdaptation ? 0x30 : 0x10;
  packet[7] = static_cast<uint8_t>(control | (fields.cc & 0x0F));
  size_t at = kHeaderEnd;
  if (hasAdaptation) {
    packet[at++] = static_cast<uint8_t>(adaptation.size());
    std::copy(adaptation.begin(), adaptation.end(), packet.begin() + static_cast<long>(at));
    at += adaptation.size();
  }
  std::copy(payload.begin(), payload.begin() + static_cast<long>(carried), packet.begin() + static_cast<long>(at));
  return packet;
}

void setAts(Packet& packet, uint32_t ats) {
  // The stamp is 30 bits wide and wraps; the top two bits of the first byte stay 0, and atsOf
  // masks them out.
  ats &= 0x3FFFFFFF;
  packet[0] = static_cast<uint8_t>(ats >> 24);
  packet[1] = static_cast<uint8_t>(ats >> 16);
  packet[2] = static_cast<uint8_t>(ats >> 8);
  packet[3] = static_cast<uint8_t>(ats);
}

uint32_t atsOf(const Packet& packet) {
  return (static_cast<uint32_t>(packet[0] & 0x3F) << 24) | packet[1] << 16 | packet[2] << 8 | packet[3];
}

// Expects a pointer to the arrival stamp, not to the 0x47 sync byte.
uint16_t pidOf(const uint8_t* packet) { return static_cast<uint16_t>((packet[5] & 0x1F) << 8 | packet[6]); }

// packetLength is written as given, so the caller must count the header bytes after that field
// too. A dts without a pts is ignored.
Bytes pesHeader(uint8_t streamId, uint16_t packetLength, std::optional<uint64_t> pts, std::optional<uint64_t> dts) {
  Bytes out = {0x00, 0x00, 0x01, streamId, static_cast<uint8_t>(packetLength >> 8), static_cast<uint8_t>(packetLength),
               0x80};
  const uint8_t flags = pts ? (dts ? 0xC0 : 0x80) : 0x00;
  out.push_back(flags);
  out.push_back(static_cast<uint8_t>(pts ? (dts ? 10 : 5) : 0));
  // The prefix tells the decoder what follows: 2 for a lone PTS, 3 for a PTS with a DTS after it,
  // 1 for that DTS.
  if (pts) putTimeStamp(out, dts ? 3 : 2, *pts);
  if (pts && dts) putTimeStamp(out, 1, *dts);
  return out;
}

Bytes accessUnitDelimiter(int primaryPicType) {
  // The type fills the top three bits and 0x10 is the stop bit, so type 1 gives 0x30.
  return {0x00, 0x00, 0x00, 0x01, 0x09, static_cast<uint8_t>(primaryPicType << 5 | 0x10)};
}

// Works from the top bit down, starting from all ones, with no final inversion.
uint32_t crc32Mpeg(const uint8_t* data, size_t length) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < length; ++i) {
    crc ^= static_cast<uint32_t>(data[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000 ? crc << 1 ^ 0x04C11DB7 : crc << 1;
  }
  return crc;
}

Bytes psiPayload(Bytes section) {
  // The length comes first because the CRC covers it; the pointer field goes in last because the
  // CRC must not.
  putSectionLength(section);
  const uint32_t crc = crc32Mpeg(section.data(), section.size());
  for (int shift = 24; shift >= 0; shift -= 8) section.push_back(static_cast<uint8_t>(crc >> shift));
  section.insert(section.begin(), 0x00);
  return section;
}

Bytes patSection(uint16_t programNumber, uint16_t pmtPid) {
  // The ones in 0xE0 are reserved bits above the 13-bit PID: 0x0100 is written as E1 00.
  return {0x00, 0xB0, 0x00, 0x00, 0x01, 0xC1, 0x00, 0x00,
          static_cast<uint8_t>(programNumber >> 8), static_cast<uint8_t>(programNumber),
          static_cast<uint8_t>(0xE0 | pmtPid >> 8), static_cast<uint8_t>(pmtPid)};
}

Bytes pmtSection(uint16_t programNumber, uint16_t pcrPid, const Bytes& programDescriptors,
                 const std::vector<PmtStream>& streams) {
  Bytes section = {0x02, 0xB0, 0x00, static_cast<uint8_t>(programNumber >> 8), static_cast<uint8_t>(programNumber),
                   0xC1, 0x00, 0x00, static_cast<uint8_t>(0xE0 | pcrPid >> 8), static_cast<uint8_t>(pcrPid),
                   static_cast<uint8_t>(0xF0 | programDescriptors.size() >> 8),
                   static_cast<uint8_t>(programDescriptors.size())};
  append(section, programDescriptors);
  // Each entry is five bytes plus its descriptors, whose length must match exactly for a parser to
  // find the next entry.
  for (const PmtStream& stream : streams) {
    section.push_back(stream.streamType);
    section.push_back(static_cast<uint8_t>(0xE0 | stream.pid >> 8));
    section.push_back(static_cast<uint8_t>(stream.pid));
    section.push_back(static_cast<uint8_t>(0xF0 | stream.descriptors.size() >> 8));
    section.push_back(static_cast<uint8_t>(stream.descriptors.size()));
    append(section, stream.descriptors);
  }
  return section;
}

Bytes sitSection() {
  // Selection information: a partial transport stream descriptor in the transmission loop, then one
  // service (program 1) without descriptors.
  return {0x7F, 0xF0, 0x00, 0xFF, 0xFF, 0xC1, 0x00, 0x00, 0xF0, 0x0A, 0x63, 0x08, 0xC1, 0x5F, 0x90,
          0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x01, 0x80, 0x00};
}

Bytes hdmvVideoDescriptor(int videoFormat, int frameRateCode, int aspectRatio) {
  return {0x05, 0x08, 'H', 'D', 'M', 'V', 0xFF, 0x1B, static_cast<uint8_t>(videoFormat << 4 | frameRateCode),
          static_cast<uint8_t>(aspectRatio << 4 | 0x0F)};
}

Bytes hdmvAudioDescriptor(uint8_t codingType) {
  return {0x05, 0x08, 'H', 'D', 'M', 'V', 0xFF, codingType, 0x31, 0xFF};
}

Bytes ac3AudioDescriptor() {
  // 48 kHz, stereo, main service.
  return {0x81, 0x04, 0x08, 0x38, 0x05, 0x00};
}

// Still needs psiPayload. The two audio descriptors share one 16-byte loop, and program number 1
// matches the service in sitSection.
Bytes avchdPmtSection(int videoFormat, int frameRateCode) {
  const Bytes programDescriptors = {0x05, 0x04, 'H', 'D', 'M', 'V', 0x88, 0x04, 0x0F, 0xFF, 0xFC, 0xFC};
  Bytes audio = hdmvAudioDescriptor(0x81);
  const Bytes ac3 = ac3AudioDescriptor();
  append(audio, ac3);
  return pmtSection(1, kPidPcr, programDescriptors,
                    {{0x1B, kPidVideo, hdmvVideoDescriptor(videoFormat, frameRateCode, 3)}, {0x81, kPidAudio, audio}});
}

Bytes escapeNalPayload(const Bytes& payload) {
  Bytes out;
  int zeros = 0;
  for (const uint8_t byte : payload) {
    // The count restarts after an inserted 03, so 00 00 00 00 becomes 00 00 03 00 00, while 00 00
    // 04 passes unchanged.
    if (zeros >= 2 && byte <= 3) {
      out.push_back(0x03);
      zeros = 0;
    }
    out.push_back(byte);
    zeros = byte == 0 ? zeros + 1 : 0;
  }
  return out;
}

Bytes mdpmSeiNal(int year, int month, int day, int hour, int minute, int second) {
  // The UUID and name of the message, then a tag count and the date and time tags.
  const Bytes message = {0x17, 0xEE, 0x8C, 0x60, 0xF8, 0x4D, 0x11, 0xD9, 0x8C, 0xD6, 0x08, 0x00, 0x20, 0x0C, 0x9A, 0x66,
                         'M', 'D', 'P', 'M', 2, 0x18, 0x00, bcd(year / 100), bcd(year % 100), bcd(month),
                         0x19, bcd(day), bcd(hour), bcd(minute), bcd(second)};
  // The size is the 31 bytes before escaping, as a parser removes the inserted bytes first.
  Bytes payload = {0x05, static_cast<uint8_t>(message.size())};
  append(payload, message);
  payload.push_back(0x80);  // the RBSP stop bit
  Bytes nal = {0x00, 0x00, 0x01, 0x06};
  // The start code stays outside, or it would be escaped itself. Midnight shows the need: its
  // three zero bytes become 00 00 03 00.
  const Bytes escaped = escapeNalPayload(payload);
  append(nal, escaped);
  return nal;
}

}  // namespace testsupport
