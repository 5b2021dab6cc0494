#pragma once
// What the salvage reads out of one 192-byte source packet: a 4-byte arrival-time header and a
// 188-byte transport packet. Every value is read only from the bytes of that packet; a field that
// would lie outside them counts as absent.
#include <cstdint>
#include <optional>

inline constexpr uint32_t kSourcePacketSize = 192;
inline constexpr uint32_t kAtsModulus = 1u << 30;

enum E_AVC_PACKET_CLASS : int {
  AVC_PACKET_INVALID = 0,
  AVC_PACKET_PAT = 20,
  AVC_PACKET_PMT = 21,
  AVC_PACKET_SIT = 22,
  AVC_PACKET_PCR = 23,
  AVC_PACKET_VIDEO = 24,
  AVC_PACKET_VIDEO_DEPENDENT = 25,
  AVC_PACKET_AUDIO_1 = 26,
  AVC_PACKET_AUDIO_2 = 27,
  AVC_PACKET_AUDIO_3 = 28,
  AVC_PACKET_AUDIO_4 = 29,
  AVC_PACKET_SUBTITLE_1 = 30,
  AVC_PACKET_SUBTITLE_2 = 31,
  AVC_PACKET_INTERACTIVE_1 = 32,
  AVC_PACKET_INTERACTIVE_2 = 33,
  AVC_PACKET_NULL = 34,
};

inline constexpr int kPictureTypeI = 0;
inline constexpr int kPictureTypeOther = 3;

// The packet's class, AVC_PACKET_INVALID for anything that is not a source packet of a known PID.
E_AVC_PACKET_CLASS classifyPacket(const uint8_t* packet);

uint32_t packetAts(const uint8_t* packet);
uint32_t packetCc(const uint8_t* packet);
bool packetPusi(const uint8_t* packet);
// From a packet stamped a to a later one stamped b, modulo 2^30.
uint32_t atsDifference(uint32_t a, uint32_t b);

// Offset of the payload in the packet; absent when the adaptation field fills the packet or more.
std::optional<uint32_t> payloadStart(const uint8_t* packet);

// PES values of the elementary-stream classes; each is absent where the Part of the packet it
// comes from is absent or the class does not carry it.
std::optional<uint16_t> pesPacketLength(E_AVC_PACKET_CLASS cls, const uint8_t* packet);
uint32_t pesPayloadBytes(E_AVC_PACKET_CLASS cls, const uint8_t* packet);
std::optional<uint32_t> packetDecodeTime(E_AVC_PACKET_CLASS cls, const uint8_t* packet);
std::optional<uint32_t> videoEsOffset(const uint8_t* packet);
// 0 (I), 1, 2 from an access unit delimiter in a video packet; 3 when there is none.
int pictureType(const uint8_t* packet);

struct PmtFacts {
  bool graphics = false;              // an entry of stream type 0x91
  std::optional<int> frameRateCode;   // 1, 2, 3, 4, 6 or 7 from the video entry's HDMV descriptor
};
PmtFacts readPmt(const uint8_t* packet);

// Classes whose continuity counters, decode times and PES lengths are followed.
bool tracksContinuity(E_AVC_PACKET_CLASS cls);
bool carriesPes(E_AVC_PACKET_CLASS cls);        // 24 to 29
bool carriesDecodeTime(E_AVC_PACKET_CLASS cls);  // 24 to 31
