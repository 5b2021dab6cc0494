/*
 * Decodes fields straight from the bytes of one source packet and keeps no state between calls.
 * The class from classifyPacket decides which PES readers give a value; they locate their field
 * through payloadStart, and the time stamps and video data through ptsDtsFlags as well. Offsets
 * computed from the packet's own length fields are compared with the packet size before use, so a
 * pointer must cover all 192 bytes.
 */
#include "avchd/SourcePacket.h"

#include <cstring>

namespace {

constexpr uint32_t kPesHeaderFlags = 7;  // PTS_DTS_flags are the top two bits of this PES byte

// Thirteen bits: bytes 0x50 0x11 give PID 0x1011, the 0x40 in the first being the unit start flag
// that packetPusi tests.
uint32_t pid(const uint8_t* packet) { return static_cast<uint32_t>(packet[5] & 0x1F) << 8 | packet[6]; }
uint32_t adaptationFieldControl(const uint8_t* packet) { return packet[7] >> 4 & 3; }
// Value 3 is a field followed by payload, 2 a field alone. For 2 the field length is 183, so
// payloadStart reaches 8 + 183 + 1 = 192 and reports no payload.
bool hasAdaptationField(const uint8_t* packet) { return adaptationFieldControl(packet) >= 2; }

// The low 32 bits of a 33-bit PTS or DTS laid out over five bytes with marker bits.
uint32_t timeStampAt(const uint8_t* p) {
  // Pieces of 3, 8, 7, 8 and 7 bits make up the 33. They are joined in 64 bits because the first
  // piece reaches bit 32, which the cast then drops.
  const uint64_t value = static_cast<uint64_t>(p[0] >> 1 & 7) << 30 | static_cast<uint64_t>(p[1]) << 22 |
                         static_cast<uint64_t>(p[2] >> 1) << 15 | static_cast<uint64_t>(p[3]) << 7 | p[4] >> 1;
  return static_cast<uint32_t>(value);
}

// The PTS_DTS_flags of the PES header that starts in this packet, when it starts there whole enough.
std::optional<uint32_t> ptsDtsFlags(const uint8_t* packet, uint32_t p) {
  if (!packetPusi(packet) || p + kPesHeaderFlags >= kSourcePacketSize) return std::nullopt;
  // The result is 2 for a PTS alone and 3 for a PTS followed by a DTS; the callers choose their
  // offsets by it.
  return packet[p + kPesHeaderFlags] >> 6;
}

// The upper four bits of the first byte belong to other fields: 0xB0 0x17 gives 23.
uint16_t twelveBits(const uint8_t* p) { return static_cast<uint16_t>((p[0] & 0x0F) << 8 | p[1]); }

// The frame rate of a video entry, from its HDMV registration descriptor (tag 5, "HDMV", stuffing,
// coding type, then format and rate in one byte).
std::optional<int> hdmvFrameRate(const uint8_t* packet, uint32_t entry, uint32_t infoLength, uint32_t end) {
  // Counted from the entry's start: 5 bytes of entry head, 2 of tag and length, 4 of "HDMV", 1 of
  // stuffing and 1 of coding type come first.
  constexpr uint32_t kRateByte = 13;
  if (infoLength < kRateByte - 4 || entry + kRateByte >= end) return std::nullopt;
  const uint8_t* descriptor = packet + entry + 5;
  // The descriptor length must be at least 7 to take in the rate byte: 4 + 1 + 1 + 1.
  if (descriptor[0] != 0x05 || descriptor[1] < 7 || std::memcmp(descriptor + 2, "HDMV", 4) != 0) return std::nullopt;
  const int code = packet[entry + kRateByte] & 0x0F;
  if (code == 1 || code == 2 || code == 3 || code == 4 || code == 6 || code == 7) return code;
  return std::nullopt;
}

}  // namespace

E_AVC_PACKET_CLASS classifyPacket(const uint8_t* packet) {
  // The top two bits of byte 0 lie above the 30-bit arrival time and must be clear, the sync byte
  // must follow the 4-byte header, and the scrambling bits must be zero.
  if (packet[0] >= 0x40 || packet[4] != 0x47 || (packet[7] & 0xC0) != 0) return AVC_PACKET_INVALID;
  switch (pid(packet)) {
    case 0x0000: return AVC_PACKET_PAT;
    case 0x0100: return AVC_PACKET_PMT;
    case 0x001F: return AVC_PACKET_SIT;
    case 0x1001: return AVC_PACKET_PCR;
    case 0x1011: return AVC_PACKET_VIDEO;
    case 0x1012: return AVC_PACKET_VIDEO_DEPENDENT;
    case 0x1100: return AVC_PACKET_AUDIO_1;
    case 0x1101: return AVC_PACKET_AUDIO_2;
    case 0x1102: return AVC_PACKET_AUDIO_3;
    case 0x1103: return AVC_PACKET_AUDIO_4;
    case 0x1200: return AVC_PACKET_SUBTITLE_1;
    case 0x1201: return AVC_PACKET_SUBTITLE_2;
    case 0x1400: return AVC_PACKET_INTERACTIVE_1;
    case 0x1401: return AVC_PACKET_INTERACTIVE_2;
    case 0x1FFF: return AVC_PACKET_NULL;
    default: return AVC_PACKET_INVALID;
  }
}

uint32_t packetAts(const uint8_t* packet) {
  return (static_cast<uint32_t>(packet[0] & 0x3F) << 24) | static_cast<uint32_t>(packet[1]) << 16 |
         static_cast<uint32_t>(packet[2]) << 8 | packet[3];
}

uint32_t packetCc(const uint8_t* packet) { return packet[7] & 0x0F; }
bool packetPusi(const uint8_t* packet) { return (packet[5] & 0x40) != 0; }
// Unsigned wrap and the mask carry the difference over the 30-bit turn: from 0x3FFFFFFF to 5 is 6.
uint32_t atsDifference(uint32_t a, uint32_t b) { return (b - a) & (kAtsModulus - 1); }

std::optional<uint32_t> payloadStart(const uint8_t* packet) {
  // Byte 8 holds the adaptation field's length without itself, hence the extra 1: a length of 7
  // puts the payload at 16.
  const uint32_t p = hasAdaptationField(packet) ? 8u + packet[8] + 1u : 8u;
  if (p >= kSourcePacketSize) return std::nullopt;
  return p;
}

bool tracksContinuity(E_AVC_PACKET_CLASS cls) {
  return cls == AVC_PACKET_PAT || cls == AVC_PACKET_PMT || cls == AVC_PACKET_SIT || carriesDecodeTime(cls);
}
// This test and the next rest on the enum's numbering, so a class inserted or renumbered there
// changes which packets are followed.
bool carriesPes(E_AVC_PACKET_CLASS cls) { return cls >= AVC_PACKET_VIDEO && cls <= AVC_PACKET_AUDIO_4; }
bool carriesDecodeTime(E_AVC_PACKET_CLASS cls) { return cls >= AVC_PACKET_VIDEO && cls <= AVC_PACKET_SUBTITLE_2; }

std::optional<uint16_t> pesPacketLength(E_AVC_PACKET_CLASS cls, const uint8_t* packet) {
  const auto p = payloadStart(packet);
  if (!carriesPes(cls) || !packetPusi(packet) || !p || *p + 5 >= kSourcePacketSize) return std::nullopt;
  // A length field of 0 is returned as 0, which is distinct from an absent one.
  return static_cast<uint16_t>(packet[*p + 4] << 8 | packet[*p + 5]);
}

uint32_t pesPayloadBytes(E_AVC_PACKET_CLASS cls, const uint8_t* packet) {
  if (!carriesPes(cls)) return 0;
  // The payload less, in a PES start, the six bytes up to the PES length field.
  const int whole = packetPusi(packet) ? 178 : 184;
  // Signed, because a length byte of up to 255 can exceed the room. A start packet with a 7-byte
  // field gives 178 - 1 - 7 = 170; a negative result becomes 0.
  const int bytes = hasAdaptationField(packet) ? whole - 1 - packet[8] : whole;
  return bytes > 0 ? static_cast<uint32_t>(bytes) : 0;
}

std::optional<uint32_t> packetDecodeTime(E_AVC_PACKET_CLASS cls, const uint8_t* packet) {
  if (!carriesDecodeTime(cls)) return std::nullopt;
  const auto p = payloadStart(packet);
  if (!p) return std::nullopt;
  const auto flags = ptsDtsFlags(packet, *p);
  if (!flags || *flags < 2) return std::nullopt;
  // For the audio classes the PTS is taken even when the flags announce a DTS.
  const bool dtsCarried = cls == AVC_PACKET_VIDEO || cls == AVC_PACKET_VIDEO_DEPENDENT || cls >= AVC_PACKET_SUBTITLE_1;
  if (*flags == 3 && dtsCarried) {
    // A DTS that is announced but cut off makes the time absent; the PTS is not used in its place.
    if (*p + 18 >= kSourcePacketSize) return std::nullopt;
    return timeStampAt(packet + *p + 14);
  }
  if (*p + 13 >= kSourcePacketSize) return std::nullopt;
  return timeStampAt(packet + *p + 9);
}

std::optional<uint32_t> videoEsOffset(const uint8_t* packet) {
  const auto p = payloadStart(packet);
  if (!p) return std::nullopt;
  uint32_t offset = *p;
  if (packetPusi(packet)) {
    const auto flags = ptsDtsFlags(packet, *p);
    // Nine fixed header bytes plus 5 for each time stamp: 9, 14 or 19. When the flags cannot be
    // read, adding the packet size forces the absent result below.
    offset += !flags ? kSourcePacketSize : *flags == 3 ? 19 : *flags == 2 ? 14 : 9;
  }
  if (offset >= kSourcePacketSize) return std::nullopt;
  return offset;
}

int pictureType(const uint8_t* packet) {
  // Keeps i + 4, the byte after the NAL header, at 190 or less and so inside the packet.
  constexpr uint32_t kLastStartCode = 186;
  const auto es = videoEsOffset(packet);
  if (!es) return kPictureTypeOther;
  for (uint32_t i = *es; i <= kLastStartCode; ++i) {
    if (packet[i] != 0 || packet[i + 1] != 0 || packet[i + 2] != 1) continue;
    if ((packet[i + 3] & 0x1F) != 9) continue;
    // The picture type is the top three bits after the delimiter's NAL header: 0x30 gives 1.
    // Values above 2 are reported as kPictureTypeOther.
    const int type = packet[i + 4] >> 5;
    return type <= 2 ? type : kPictureTypeOther;
  }
  return kPictureTypeOther;
}

PmtFacts readPmt(const uint8_t* packet) {
  PmtFacts facts;
  const auto start = payloadStart(packet);
  if (!start || *start + 12 >= kSourcePacketSize) return facts;
  const uint32_t p = *start;
  const uint32_t sectionLength = twelveBits(packet + p + 2);
  const uint32_t programInfoLength = twelveBits(packet + p + 11);
  // The section length counts from p + 4 and includes a 4-byte CRC, so p + sectionLength is where
  // the CRC begins and the entries end. A section longer than the packet is read up to the
  // packet's end.
  const uint32_t sectionEnd = p + sectionLength < kSourcePacketSize ? p + sectionLength : kSourcePacketSize;
  bool videoSeen = false;
  // The pointer field and 12 bytes of section head make the 13. Each step advances by at least 5,
  // so the loop ends even on zero lengths.
  for (uint32_t entry = p + 13 + programInfoLength; entry < sectionEnd && entry + 4 < kSourcePacketSize;) {
    const uint8_t streamType = packet[entry];
    if (streamType == 0xFF) break;
    const uint32_t infoLength = twelveBits(packet + entry + 3);
    if (streamType == 0x91) facts.graphics = true;
    if (streamType == 0x1B && !videoSeen) {
      videoSeen = true;
      facts.frameRateCode = hdmvFrameRate(packet, entry, infoLength, kSourcePacketSize);
    }
    entry += 5 + infoLength;
  }
  return facts;
}
