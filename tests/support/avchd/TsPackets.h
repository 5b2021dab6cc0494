#pragma once
// Builds the 192-byte source packets of AVCHD transport streams for tests and fixtures: a 4-byte
// arrival stamp, then a 188-byte transport packet; and the PSI sections (PAT, PMT with the HDMV
// descriptors, SIT) such streams carry.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;
using Packet = std::array<uint8_t, 192>;

constexpr uint16_t kPidPat = 0x0000;
constexpr uint16_t kPidPmt = 0x0100;
constexpr uint16_t kPidSit = 0x001F;
constexpr uint16_t kPidPcr = 0x1001;
constexpr uint16_t kPidVideo = 0x1011;
constexpr uint16_t kPidAudio = 0x1100;
constexpr uint16_t kPidNull = 0x1FFF;

struct PacketFields {
  uint32_t ats = 0;
  uint16_t pid = kPidNull;
  bool pusi = false;
  uint8_t cc = 0;
  // Bytes of adaptation field after its length byte; none for a payload-only packet. The field is
  // padded with stuffing so that header, field and payload fill the packet.
  std::optional<Bytes> adaptation;
  bool adaptationOnly = false;
};

// A packet whose payload (cut to what fits) is followed by nothing: a payload shorter than the room
// left is preceded by adaptation-field stuffing.
Packet makePacket(const PacketFields& fields, const Bytes& payload = {});
void setAts(Packet& packet, uint32_t ats);
uint32_t atsOf(const Packet& packet);
uint16_t pidOf(const uint8_t* packet);
// Payload bytes a packet can carry with the given adaptation bytes (after its length byte).
uint32_t payloadRoom(const std::optional<Bytes>& adaptation);

// A PES header of the stream id with the PTS and, when given, the DTS (33-bit values).
Bytes pesHeader(uint8_t streamId, uint16_t packetLength, std::optional<uint64_t> pts, std::optional<uint64_t> dts);
// An access unit delimiter NAL of the primary picture type.
Bytes accessUnitDelimiter(int primaryPicType);

// The MPEG-2 CRC of PSI sections.
uint32_t crc32Mpeg(const uint8_t* data, size_t length);
// A section with its CRC, preceded by a pointer field of 0, ready to be a packet's payload.
Bytes psiPayload(Bytes sectionWithoutCrc);

struct PmtStream {
  uint8_t streamType;
  uint16_t pid;
  Bytes descriptors;
};
Bytes patSection(uint16_t programNumber, uint16_t pmtPid);
Bytes pmtSection(uint16_t programNumber, uint16_t pcrPid, const Bytes& programDescriptors,
                 const std::vector<PmtStream>& streams);
Bytes sitSection();

// The HDMV registration descriptors of a video entry (video format and frame-rate code) and of an
// AC-3 audio entry, and the AC-3 audio descriptor.
Bytes hdmvVideoDescriptor(int videoFormat, int frameRateCode, int aspectRatio);
Bytes hdmvAudioDescriptor(uint8_t codingType);
Bytes ac3AudioDescriptor();
// The PMT of an AVCHD stream with one H.264 video and one AC-3 audio stream.
Bytes avchdPmtSection(int videoFormat, int frameRateCode);

// An SEI NAL with the MDPM recording time (tags 0x18 and 0x19, BCD), emulation prevention applied.
Bytes mdpmSeiNal(int year, int month, int day, int hour, int minute, int second);
// Emulation prevention for a NAL payload.
Bytes escapeNalPayload(const Bytes& payload);

}  // namespace testsupport
