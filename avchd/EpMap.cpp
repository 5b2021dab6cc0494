/*
 * Builds and reads back the two-level entry point map, and cuts the base view's map to match the
 * dependent view's. addEpEntry splits a time and packet number into low bits for the fine list,
 * and opens a coarse entry where those low bits stop rising. entryTimes reverses the split for
 * times, and pruning compares the two views through it. Coarse entries refer to fine entries by
 * index, so both lists must be changed together.
 */
#include "avchd/EpMap.h"

#include <algorithm>
#include <iterator>

namespace avchd {

uint8_t endPositionOffsetCode(uint64_t spanBytes) {
  static constexpr uint64_t kLimits[] = {0x20000, 0x40000, 0x60000, 0x90000, 0xE0000, 0x140000};
  // The limits are exclusive: a span of exactly 0x20000 bytes gets code 2, one byte less gets code
  // 1.
  for (uint8_t code = 0; code < std::size(kLimits); ++code)
    if (spanBytes < kLimits[code]) return static_cast<uint8_t>(code + 1);
  return 7;
}

void addEpEntry(std::vector<ST_EP_COARSE>& coarse, std::vector<ST_EP_FINE>& fine, uint64_t pts, uint32_t firstPacket,
                uint32_t lastPacket) {
  // Fine holds bits 9 to 19 of the time and coarse bits 19 to 32, so bit 19 is in both. A time of
  // 900000 gives fine 1757 and coarse 1.
  const auto finePts = static_cast<uint16_t>((pts >> 9) & 0x7FF);
  const auto coarsePts = static_cast<uint16_t>((pts >> 19) & 0x3FFF);
  if (!fine.empty() && fine.back().ptsEpFine.value == finePts) return;
  if (lastPacket < firstPacket) return;
  // Both packets count, at 192 bytes each; 64 bits keep the product from overflowing.
  const uint64_t span = (uint64_t{lastPacket} - firstPacket + 1) * 192;
  const uint32_t fineSpn = firstPacket & 0x1FFFF;
  // An equal value counts as a wrap too. Packet 131073 after 131071 has low bits 1 after 131071,
  // so it needs a new coarse entry.
  const bool wraps = !fine.empty() && (finePts <= fine.back().ptsEpFine.value || fineSpn <= fine.back().spnEpFine.value);
  fine.push_back({endPositionOffsetCode(span), {finePts}, {fineSpn}});
  if (coarse.empty() || wraps)
    coarse.push_back({{static_cast<uint32_t>(fine.size() - 1)}, {coarsePts}, {firstPacket}});
}

std::vector<uint64_t> entryTimes(const std::vector<ST_EP_COARSE>& coarse, const std::vector<ST_EP_FINE>& fine) {
  std::vector<uint64_t> times;
  times.reserve(fine.size());
  size_t next = 0;  // the first coarse entry not yet in force
  uint64_t coarsePts = 0;
  for (size_t i = 0; i < fine.size(); ++i) {
    while (next < coarse.size() && coarse[next].refToEpFineId.value <= i) coarsePts = coarse[next++].ptsEpCoarse.value;
    // Joining with OR works because bit 19 is shared. Coarse 1 and fine 1757 give 899584, which is
    // 900000 rounded down to a multiple of 512.
    times.push_back(((coarsePts << 10) | fine[i].ptsEpFine.value) << 9);
  }
  return times;
}

size_t matchingEntryCount(const std::vector<uint64_t>& baseTimes, const std::vector<uint64_t>& dependentTimes) {
  auto position = dependentTimes.begin();
  for (size_t i = 0; i < baseTimes.size(); ++i) {
    // The search goes on from the last match, so extra dependent entries are passed over, but a
    // base time that is missing ends the count.
    position = std::find(position, dependentTimes.end(), baseTimes[i]);
    if (position == dependentTimes.end()) return i;
  }
  return baseTimes.size();
}

size_t prunedBaseViewEntryCount(const ST_CLIP_INFORMATION_FILE& info) {
  if (info.extension.mvcEpMaps.empty()) return info.epFine.size();
  const ST_EP_MAP_STREAM& dependent = info.extension.mvcEpMaps.front();
  return matchingEntryCount(entryTimes(info.epCoarse, info.epFine), entryTimes(dependent.coarse, dependent.fine));
}

void pruneBaseViewEntries(ST_CLIP_INFORMATION_FILE& info) {
  const size_t kept = prunedBaseViewEntryCount(info);
  info.epFine.resize(kept);
  // A coarse entry whose first fine entry was cut would point past the end of the list.
  std::erase_if(info.epCoarse, [kept](const ST_EP_COARSE& entry) { return entry.refToEpFineId.value >= kept; });
}

}  // namespace avchd
