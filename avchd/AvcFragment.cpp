/*
 * Builds fragment records packet by packet and folds several of them into one summary. newFragment
 * starts a record, recordPacket feeds it, and mergeFragment appends a later record, rebuilding the
 * packet split across the boundary from the saved tail and lead bytes. summarizeChain repeats that
 * merge along the linked list up to the chain's end. Everything depends on stream order: first
 * values are kept once set, last values are overwritten.
 */
#include "avchd/AvcFragment.h"

#include <algorithm>
#include <cstring>

int ccIndex(E_AVC_PACKET_CLASS cls) {
  if (cls >= AVC_PACKET_VIDEO && cls <= AVC_PACKET_SUBTITLE_2) return cls - AVC_PACKET_VIDEO;
  // These classes follow the eight elementary ones, so AVC_PACKET_PAT takes slot 8 and the slots
  // must agree with kCcClasses.
  if (cls >= AVC_PACKET_PAT && cls <= AVC_PACKET_SIT) return 8 + (cls - AVC_PACKET_PAT);
  return -1;
}

int tsIndex(E_AVC_PACKET_CLASS cls) { return carriesDecodeTime(cls) ? cls - AVC_PACKET_VIDEO : -1; }
int pesIndex(E_AVC_PACKET_CLASS cls) { return carriesPes(cls) ? cls - AVC_PACKET_VIDEO : -1; }

// Rounds up by whole sectors: 2049 bytes in 512-byte sectors give 2560 / 512 = 5, so 2560, while
// 2560 stays as it is. The sector size must not be 0.
uint64_t roundUpToSectors(uint64_t bytes, uint32_t bytesPerSector) {
  return (bytes + bytesPerSector - 1) / bytesPerSector * bytesPerSector;
}

std::unique_ptr<AVC_FRAGMENT> newFragment(E_AVC_PACKET_CLASS cls, uint32_t sector, const uint8_t* packet,
                                          uint32_t unitBytes) {
  auto fragment = std::make_unique<AVC_FRAGMENT>();
  fragment->startSector = sector;
  fragment->length = unitBytes;
  recordPacket(*fragment, cls, packet);
  return fragment;
}

// Packets must come in stream order, since each call moves the last stamp, counter and decode time
// forward without comparing them.
void recordPacket(AVC_FRAGMENT& fragment, E_AVC_PACKET_CLASS cls, const uint8_t* packet) {
  if (cls == AVC_PACKET_PMT) {
    const PmtFacts pmt = readPmt(packet);
    if (fragment.graphics == -1) fragment.graphics = pmt.graphics ? 1 : 0;
    if (fragment.frameRateCode == -1 && pmt.frameRateCode) fragment.frameRateCode = static_cast<int8_t>(*pmt.frameRateCode);
  }
  // Decides only while graphics is still unknown; a 0 already taken from a PMT is not changed by a
  // later interactive packet.
  if ((cls == AVC_PACKET_INTERACTIVE_1 || cls == AVC_PACKET_INTERACTIVE_2) && fragment.graphics == -1) fragment.graphics = 1;
  const uint32_t ats = packetAts(packet);
  if (fragment.firstAts == kNoAts) fragment.firstAts = ats;
  fragment.lastAts = ats;
  if (const int cc = ccIndex(cls); cc >= 0) {
    const auto counter = static_cast<int8_t>(packetCc(packet));
    if (fragment.firstCc[cc] == -1) fragment.firstCc[cc] = counter;
    fragment.lastCc[cc] = counter;
  }
  if (const int ts = tsIndex(cls); ts >= 0) {
    if (const auto time = packetDecodeTime(cls, packet)) {
      if (!fragment.firstTs.has(ts)) fragment.firstTs.set(ts, *time);
      fragment.lastTs.set(ts, *time);
    }
  }
}

std::optional<SourcePacketBytes> straddlingPacket(const AVC_FRAGMENT& a, const AVC_FRAGMENT& b) {
  // The lead length may count more bytes than the lead array holds, so the capacity test must come
  // before the copy.
  if (a.tailLength + b.leadLength != kSourcePacketSize || b.leadLength > kEdgeCapacity) return std::nullopt;
  SourcePacketBytes packet;
  std::memcpy(packet.data(), a.tail, a.tailLength);
  std::memcpy(packet.data() + a.tailLength, b.lead, b.leadLength);
  return packet;
}

// The tail must not be longer than a packet, or the subtraction below wraps; the unit must hold
// the bytes that are missing.
SourcePacketBytes straddlingPacket(const AVC_FRAGMENT& a, const uint8_t* unit) {
  SourcePacketBytes packet;
  std::memcpy(packet.data(), a.tail, a.tailLength);
  std::memcpy(packet.data() + a.tailLength, unit, kSourcePacketSize - a.tailLength);
  return packet;
}

E_AVC_PACKET_CLASS tailPacketClass(const AVC_FRAGMENT& a) {
  constexpr uint32_t kHeaderBytes = 8;  // stamp, sync byte, PID and the scrambling bits
  if (a.tailLength < kHeaderBytes) return AVC_PACKET_INVALID;
  SourcePacketBytes header{};
  std::memcpy(header.data(), a.tail, kHeaderBytes);
  return classifyPacket(header.data());
}

namespace {

void mergePictures(AVC_FRAGMENT& target, const AVC_FRAGMENT& source) {
  if (source.hasIPicture()) {
    if (target.hasIPicture()) {
      target.prevIPicSector = target.iPicSector;
      target.prevIPicOffset = target.iPicOffset;
    }
    target.iPicSector = source.iPicSector;
    target.iPicOffset = source.iPicOffset;
  }
  if (source.lastPictureType != -1) target.lastPictureType = source.lastPictureType;
  // Pictures after an I picture of the source count from that picture; otherwise they continue
  // the target's count.
  if (source.hasIPicture()) {
    target.picturesSinceI = source.picturesSinceI;
  } else if (source.picturesSinceI > 0) {
    // An unknown count of -1 is taken as 0: -1 and 3 give 3, while 5 and 3 give 8.
    target.picturesSinceI = std::max(target.picturesSinceI, 0) + source.picturesSinceI;
  }
}

// First values only fill gaps in the target, and last values replace the target's only where the
// source knows them, so a class absent from the source keeps its state.
void mergeCounters(AVC_FRAGMENT& target, const AVC_FRAGMENT& source) {
  for (int i = 0; i < kCcClasses; ++i) {
    if (target.firstCc[i] == -1) target.firstCc[i] = source.firstCc[i];
    if (source.lastCc[i] != -1) target.lastCc[i] = source.lastCc[i];
  }
  for (int i = 0; i < kTsClasses; ++i) {
    if (!target.firstTs.has(i) && source.firstTs.has(i)) target.firstTs.set(i, source.firstTs.value[i]);
    if (source.lastTs.has(i)) target.lastTs.set(i, source.lastTs.value[i]);
  }
}

}  // namespace

void mergeFragment(AVC_FRAGMENT& target, const AVC_FRAGMENT& source, uint32_t bytesPerSector) {
  // The split packet lies between the two runs, so it is recorded before any source value is
  // merged and before the target's tail is replaced below. Otherwise its older counter and stamp
  // would overwrite the source's last ones.
  if (target.tailLength != 0 || source.leadLength != 0) {
    if (const auto packet = straddlingPacket(target, source)) {
      if (const auto cls = classifyPacket(packet->data()); cls != AVC_PACKET_INVALID) recordPacket(target, cls, packet->data());
    }
  }
  if (target.graphics == -1) target.graphics = source.graphics;
  if (target.frameRateCode == -1) target.frameRateCode = source.frameRateCode;
  if (target.mdpmFirst == 0) target.mdpmFirst = source.mdpmFirst;
  if (source.mdpmLast != 0) target.mdpmLast = source.mdpmLast;
  mergePictures(target, source);
  if (target.firstAts == kNoAts) target.firstAts = source.firstAts;
  if (source.lastAts != kNoAts) target.lastAts = source.lastAts;
  mergeCounters(target, source);
  target.tailLength = source.tailLength;
  std::memcpy(target.tail, source.tail, sizeof target.tail);
  // Each length is rounded before adding, because each run occupies whole sectors: 1000 and 100
  // bytes with 512-byte sectors give 1024 + 512 = 1536.
  target.length = roundUpToSectors(target.length, bytesPerSector) + roundUpToSectors(source.length, bytesPerSector);
}

void summarizeChain(const AVC_FRAGMENT* first, AVC_FRAGMENT& target, uint32_t bytesPerSector) {
  // The reset also clears the links, so target must not be a member of the chain being read. With
  // no first fragment the empty record is the result.
  target = AVC_FRAGMENT{};
  if (first == nullptr) return;
  for (const AVC_FRAGMENT* f = first; f != nullptr; f = f->next) {
    mergeFragment(target, *f, bytesPerSector);
    // The list goes on into the next chain, so the mark, not a null link, normally ends the walk.
    if (f->chainEnd) break;
  }
  // Merging carries only the tail along; the lead of the whole chain is that of its first
  // fragment.
  target.leadLength = first->leadLength;
  std::memcpy(target.lead, first->lead, sizeof target.lead);
}
