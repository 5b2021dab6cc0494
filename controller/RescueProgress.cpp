/*
 * Weighs each engine's percentage by its share and adds them up; with all counted engines at 100
 * the sum is 90 in each combination.
 */
#include "controller/RescueProgress.h"

#include <algorithm>

namespace {

uint32_t fileSystemShare(bool avchdRescue) { return avchdRescue ? 30 : 45; }
// The carving's share without a usable file system, when it stands in for the file-system engine.
uint32_t carvingAloneShare(bool avchdRescue) { return avchdRescue ? 45 : 90; }

}  // namespace

uint32_t rescueProgressSum(const RescueProgressParts& parts) {
  uint32_t value = 0;
  const uint32_t share = fileSystemShare(parts.avchdRescue);
  if (parts.fileSystemUsable) value = parts.fileSystemProgress * share / 100;
  if (parts.carvingProgress) {
    const uint32_t carvingShare = parts.fileSystemUsable ? share : carvingAloneShare(parts.avchdRescue);
    // Without AVCHD salvage, a file system at 50 gives 22 and a carving at 4 counts as 10 and
    // gives 4, so the sum is 26.
    value += std::max(*parts.carvingProgress, kCarvingProgressMinimum) * carvingShare / 100;
  }
  if (parts.avchdRescue && parts.avchdProgress) value += *parts.avchdProgress * (parts.fileSystemUsable ? 30 : 45) / 100;
  return value;
}

uint32_t fatRescuePhaseProgressCap(bool avchdRescue) { return 2 * fileSystemShare(avchdRescue); }
