#pragma once
// The EP map of a clip: one entry point per random-access picture, fine entries with the low bits
// of its time and packet number, coarse entries where those low bits wrap.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "avchd/StClipInformationFile.h"

namespace avchd {

// The I_end_position_offset code of a picture spanning that many bytes.
uint8_t endPositionOffsetCode(uint64_t spanBytes);

// Appends the entry of a picture with that time whose packets run from first to last; a picture
// whose fine time repeats the last entry's is left out.
void addEpEntry(std::vector<ST_EP_COARSE>& coarse, std::vector<ST_EP_FINE>& fine, uint64_t pts, uint32_t firstPacket,
                uint32_t lastPacket);

// The time of every fine entry as its coarse and fine bits give it, in 90 kHz ticks.
std::vector<uint64_t> entryTimes(const std::vector<ST_EP_COARSE>& coarse, const std::vector<ST_EP_FINE>& fine);

// How many leading base-view entries a 3D clip keeps: up to the first whose time the dependent view
// does not also have, in order.
size_t matchingEntryCount(const std::vector<uint64_t>& baseTimes, const std::vector<uint64_t>& dependentTimes);

// Cuts the base-view map of a clip with a dependent view to the entries both views share.
void pruneBaseViewEntries(ST_CLIP_INFORMATION_FILE& info);

// The number of base-view fine entries the cut would keep.
size_t prunedBaseViewEntryCount(const ST_CLIP_INFORMATION_FILE& info);

}  // namespace avchd
