#include "avchd/FragmentScan.h"

#include <algorithm>
#include <cstring>

#include "avchd/CSpaceBitmap.h"
#include "avchd/FollowTests.h"
#include "avchd/PictureScan.h"
#include "avchd/ScanProgress.h"

namespace {

constexpr uint32_t kWindowBytes = 1 << 20;
constexpr uint64_t kProgressStep = 4096;
constexpr uint32_t kStartOffsets[] = {0, 64, 128};
// A unit that continues a fragment has its first whole packet at 0, or after a tail of 1 to 128
// bytes: from 64 to 191.
constexpr uint32_t kFirstOffsetAfterTail = kSourcePacketSize - kEdgeCapacity;
// The sync byte of the transport packet, after the 4-byte arrival-time header.
constexpr uint32_t kSyncOffset = 4;
constexpr uint8_t kSyncByte = 0x47;
constexpr uint32_t kClassifiedBytes = 8;  // what classifyPacket looks at

// Every offset a start is tried at is one of those.
constexpr bool startsAtContinuationOffsets() {
  for (const uint32_t offset : kStartOffsets)
    if (offset != 0 && (offset < kFirstOffsetAfterTail || offset >= kSourcePacketSize)) return false;
  return true;
}
static_assert(startsAtContinuationOffsets());

// 0 accepted without a counter to compare, 1 the counter goes on, 2 it does not.
int ccStep(const AVC_FRAGMENT& fragment, E_AVC_PACKET_CLASS cls, const uint8_t* packet) {
  const int i = ccIndex(cls);
  if (i < 0 || fragment.lastCc[i] == -1) return 0;
  return (fragment.lastCc[i] + 1) % 16 == static_cast<int>(packetCc(packet)) ? 1 : 2;
}

void keepTail(AVC_FRAGMENT& record, const uint8_t* unit, uint32_t end, uint32_t bytes) {
  const uint32_t left = bytes - end;
  record.tailLength = left >= 1 && left <= kEdgeCapacity ? static_cast<uint8_t>(left) : 0;
  std::memcpy(record.tail, unit + end, record.tailLength);
}

}  // namespace

bool FragmentScan::mayBeginOrContinueAt(const uint8_t* sector, uint32_t bytes) {
  if (bytes < kSourcePacketSize - 1 + kClassifiedBytes) return true;  // too short to rule anything out
  // Only a packet whose sync byte is in place can be valid: look at those alone.
  const uint8_t* const syncs = sector + kSyncOffset;
  uint32_t offset = 0;
  while (const void* found = std::memchr(syncs + offset, kSyncByte, kSourcePacketSize - offset)) {
    offset = static_cast<uint32_t>(static_cast<const uint8_t*>(found) - syncs);
    const bool lookedAt = offset == 0 || offset >= kFirstOffsetAfterTail;
    if (lookedAt && classifyPacket(sector + offset) != AVC_PACKET_INVALID) return true;
    ++offset;
  }
  return false;
}

FragmentScan::FragmentScan(const CSpaceBitmap& candidates, const QzSectorStream& stream, uint32_t bytesPerSector,
                           const std::atomic<int>& cancel, ScanProgress& progress)
    : m_candidates(candidates),
      m_bytesPerSector(bytesPerSector),
      m_unitSectors(kUnitBytes / bytesPerSector),
      m_cancel(cancel),
      m_progress(progress),
      m_startCache(stream, bytesPerSector, kWindowBytes),
      m_extensionCache(stream, bytesPerSector, kWindowBytes) {}

// The unit at the first candidate sector at or after sector, examined in place in the cache.
bool FragmentScan::readUnit(uint64_t& sector, Unit& unit) {
  unsigned int found = CSpaceBitmap::kNotFound;
  if (sector >= m_candidates.bitCount() || !m_candidates.Search(static_cast<unsigned>(sector), &found) ||
      found == CSpaceBitmap::kNotFound) {
    return false;
  }
  sector = found;
  unit = unitFrom(m_startCache, sector);
  return true;
}

// The unit at sector, in the window of the cache; a refill reads ahead over the run of candidate
// sectors from there, and the unit after it.
FragmentScan::Unit FragmentScan::unitFrom(SectorCache& cache, uint64_t sector) {
  const uint64_t end = m_candidates.bitCount();
  const auto count = static_cast<uint32_t>(std::min<uint64_t>(m_unitSectors, end - sector));
  const uint32_t ahead = cache.holds(sector, count) ? 0 : m_candidates.setRunLength(sector, cache.windowSectors()) + m_unitSectors;
  return {sector, count * m_bytesPerSector, cache.sectors(sector, count, ahead, end)};
}

std::unique_ptr<AVC_FRAGMENT> FragmentScan::findFragmentStart(uint64_t& sector) {
  for (;; ++sector) {
    m_pes.reset();
    m_mdpm.reset();
    if (cancelled()) return nullptr;
    if (sector % kProgressStep == 0) m_progress.at(sector);
    Unit unit;
    if (!readUnit(sector, unit)) return nullptr;
    for (const uint32_t offset : kStartOffsets) {
      if (offset + kSourcePacketSize > unit.bytes) break;
      const E_AVC_PACKET_CLASS cls = classifyPacket(unit.data + offset);
      if (cls == AVC_PACKET_INVALID) continue;
      if (auto fragment = startAt(unit, offset, cls)) return fragment;
      break;
    }
  }
}

std::unique_ptr<AVC_FRAGMENT> FragmentScan::startAt(const Unit& unit, uint32_t offset, E_AVC_PACKET_CLASS cls) {
  auto fragment = newFragment(cls, static_cast<uint32_t>(unit.sector), unit.data + offset, unit.bytes);
  m_pes.count(*fragment, cls, unit.data + offset);
  fragment->leadLength = static_cast<uint16_t>(offset);
  std::memcpy(fragment->lead, unit.data, offset);
  const auto following = recordFollowingPackets(*fragment, unit, offset, true);
  if (!following || *following == 0) return nullptr;
  m_mdpm.collect(*fragment, nullptr, unit.data, unit.bytes);
  scanPictures(nullptr, *fragment, unit.data, unit.bytes, static_cast<uint32_t>(unit.sector), m_bytesPerSector);
  return fragment;
}

std::optional<uint32_t> FragmentScan::recordFollowingPackets(AVC_FRAGMENT& record, const Unit& unit, uint32_t offset,
                                                            bool countPes) {
  uint32_t end = offset + kSourcePacketSize;
  uint32_t recorded = 0;
  for (; end + kSourcePacketSize <= unit.bytes; end += kSourcePacketSize) {
    const uint8_t* packet = unit.data + end;
    const E_AVC_PACKET_CLASS cls = classifyPacket(packet);
    if (cls == AVC_PACKET_INVALID || atsDifference(record.lastAts, packetAts(packet)) > kOneSecondAts ||
        ccStep(record, cls, packet) == 2) {
      return std::nullopt;
    }
    recordPacket(record, cls, packet);
    if (countPes) m_pes.count(record, cls, packet);
    ++recorded;
  }
  keepTail(record, unit.data, end, unit.bytes);
  return recorded;
}

uint64_t FragmentScan::extendFragment(AVC_FRAGMENT& fragment, uint64_t sector) {
  uint64_t lastUnit = fragment.startSector;
  for (; m_candidates.test(sector); sector += m_unitSectors) {
    const Unit unit = unitFrom(m_extensionCache, sector);
    const uint32_t offset = fragment.tailLength == 0 ? 0 : kSourcePacketSize - fragment.tailLength;
    if (offset + kSourcePacketSize > unit.bytes) break;
    const E_AVC_PACKET_CLASS cls = classifyPacket(unit.data + offset);
    if (cls == AVC_PACKET_INVALID) break;
    auto sub = newFragment(cls, static_cast<uint32_t>(sector), unit.data + offset, unit.bytes);
    sub->leadLength = static_cast<uint16_t>(offset);
    std::memcpy(sub->lead, unit.data, offset);
    if (!recordFollowingPackets(*sub, unit, offset, false)) break;
    if (!accepts(fragment, *sub)) break;
    takeUnit(fragment, *sub, unit);
    lastUnit = sector;
    if (cancelled()) break;
    if (sector % kProgressStep == 0) m_progress.at(sector);
  }
  m_pes.storeInto(fragment);
  return lastUnit;
}

// The unit continues the fragment when its first packet follows the fragment's last one in time and
// the continuity counters go on (or, without a counter to compare, the stamp step is exact).
bool FragmentScan::accepts(const AVC_FRAGMENT& fragment, const AVC_FRAGMENT& sub) const {
  const auto reference = referenceAts(fragment);
  if (!reference || atsDifference(*reference, sub.firstAts) > kOneSecondAts) return false;
  const int continuity = continuityTest(fragment, sub);
  if (continuity == kCannotFollow) return false;
  return continuity == kFollows || anyExactAtsStep(fragment, sub) == kFollows;
}

void FragmentScan::takeUnit(AVC_FRAGMENT& fragment, AVC_FRAGMENT& sub, const Unit& unit) {
  scanPictures(&fragment, sub, unit.data, unit.bytes, static_cast<uint32_t>(unit.sector), m_bytesPerSector);
  m_mdpm.collect(sub, &fragment, unit.data, unit.bytes);
  if (const auto packet = straddlingPacket(fragment, sub)) m_pes.count(fragment, classifyPacket(packet->data()), packet->data());
  for (uint32_t offset = sub.leadLength; offset + kSourcePacketSize <= unit.bytes - sub.tailLength;
       offset += kSourcePacketSize) {
    m_pes.count(fragment, classifyPacket(unit.data + offset), unit.data + offset);
  }
  mergeFragment(fragment, sub, m_bytesPerSector);
}
