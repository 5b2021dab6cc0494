#pragma once
// One fragment: a run of consecutive source packets found on the card, summarised by what the
// joining and shaping need (stamps, continuity counters, decode times, PES accounting, pictures,
// recording times). Fragments form a doubly linked list in which runs ending at chainEnd are the
// chains, one per stream. The record is kept lean: a card may hold a hundred thousand of them.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "avchd/SourcePacket.h"

inline constexpr uint32_t kUnitBytes = 2048;
inline constexpr uint32_t kEdgeCapacity = 128;  // a lead or tail never holds more
inline constexpr uint32_t kNoSector = 0xFFFFFFFF;
inline constexpr uint32_t kNoAts = 0xFFFFFFFF;

using SourcePacketBytes = std::array<uint8_t, kSourcePacketSize>;

// Continuity counters are followed for classes 24 to 31, 20, 21 and 22, in this order.
inline constexpr int kCcClasses = 11;
// Decode times for classes 24 to 31, PES accounting for classes 24 to 29.
inline constexpr int kTsClasses = 8;
inline constexpr int kPesClasses = 6;

int ccIndex(E_AVC_PACKET_CLASS cls);   // -1 for classes without a counter followed
int tsIndex(E_AVC_PACKET_CLASS cls);   // -1 outside 24 to 31
int pesIndex(E_AVC_PACKET_CLASS cls);  // -1 outside 24 to 29

// Decode times (low 32 bits of PTS or DTS, 90 kHz) per class, each known or not.
struct ClassTimes {
  uint32_t value[kTsClasses] = {};
  uint8_t known = 0;

  bool has(int i) const { return (known >> i & 1) != 0; }
  void set(int i, uint32_t time) {
    value[i] = time;
    known = static_cast<uint8_t>(known | 1u << i);
  }
};

// The stream's first PAT and PMT packets, written ahead of a continuation chain.
struct PatPmtCopies {
  SourcePacketBytes pat;
  SourcePacketBytes pmt;
};

struct AVC_FRAGMENT {
  AVC_FRAGMENT* prev = nullptr;
  AVC_FRAGMENT* next = nullptr;
  uint64_t length = 0;  // bytes of card data from startSector on
  int64_t mdpmFirst = 0;
  int64_t mdpmLast = 0;
  std::unique_ptr<PatPmtCopies> patPmt;
  uint32_t startSector = 0;
  uint32_t firstAts = kNoAts;
  uint32_t lastAts = kNoAts;
  uint32_t iPicSector = kNoSector;  // the packet that begins the last I picture
  int32_t iPicOffset = -1;
  uint32_t prevIPicSector = kNoSector;
  int32_t prevIPicOffset = -1;
  int32_t picturesSinceI = -1;
  int32_t lastPesLength[kPesClasses] = {-1, -1, -1, -1, -1, -1};
  int32_t leadPesBytes[kPesClasses] = {-1, -1, -1, -1, -1, -1};
  int32_t lastPesBytes[kPesClasses] = {-1, -1, -1, -1, -1, -1};
  ClassTimes firstTs;
  ClassTimes lastTs;
  int8_t firstCc[kCcClasses] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int8_t lastCc[kCcClasses] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int8_t graphics = -1;       // 0 none, 1 interactive graphics seen
  int8_t frameRateCode = -1;
  int8_t lastPictureType = -1;
  uint8_t chainEnd = 0;
  uint8_t hasPatPmt = 0;  // the first fragment of a continuation chain
  uint8_t trimDone = 1;
  uint8_t tailLength = 0;    // bytes after the last whole packet in the last unit
  uint16_t leadLength = 0;  // bytes before the first whole packet in the first sector
  uint8_t lead[kEdgeCapacity] = {};
  uint8_t tail[kEdgeCapacity] = {};

  bool hasIPicture() const { return iPicSector != kNoSector; }
  bool hasPatPmtCopies() const { return hasPatPmt != 0 && patPmt != nullptr; }
};

// A fresh record for a fragment whose first whole packet (of class cls) starts in sector; its
// length is the bytes read for that unit.
std::unique_ptr<AVC_FRAGMENT> newFragment(E_AVC_PACKET_CLASS cls, uint32_t sector, const uint8_t* packet,
                                          uint32_t unitBytes);

void recordPacket(AVC_FRAGMENT& fragment, E_AVC_PACKET_CLASS cls, const uint8_t* packet);

// The packet that the tail of a and the lead of b make together, when they add up to one.
std::optional<SourcePacketBytes> straddlingPacket(const AVC_FRAGMENT& a, const AVC_FRAGMENT& b);
// The packet whose first bytes are a's tail completed by the first bytes of a unit.
SourcePacketBytes straddlingPacket(const AVC_FRAGMENT& a, const uint8_t* unit);
// Whether a's tail begins a valid packet; the class, stamp and counter of that packet come from it.
E_AVC_PACKET_CLASS tailPacketClass(const AVC_FRAGMENT& a);

void mergeFragment(AVC_FRAGMENT& target, const AVC_FRAGMENT& source, uint32_t bytesPerSector);

// Sets target up as a new record and merges every fragment of the chain that begins at first.
void summarizeChain(const AVC_FRAGMENT* first, AVC_FRAGMENT& target, uint32_t bytesPerSector);

uint64_t roundUpToSectors(uint64_t bytes, uint32_t bytesPerSector);
