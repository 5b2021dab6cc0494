#pragma once
// The combined percentage of a rescue from the engines' own: the file-system engine, the carving and
// the AVCHD salvage each have a share of the hundred that depends on whether the AVCHD salvage runs
// and whether a usable file system was found. All divisions are integer divisions.
#include <cstdint>
#include <optional>

struct RescueProgressParts {
  bool avchdRescue = false;
  bool fileSystemUsable = false;            // a rescue level other than 0
  uint32_t fileSystemProgress = 0;          // counted only with a usable file system
  std::optional<uint32_t> carvingProgress;  // none while the file-system analysis runs
  std::optional<uint32_t> avchdProgress;    // none without an AVCHD engine, or while the analysis runs
};

inline constexpr uint32_t kRescueProgressFloor = 5;
inline constexpr uint32_t kRescueProgressDone = 100;
// The highest value while the AVCHD worker runs.
inline constexpr uint32_t kAvchdPhaseProgressCap = 95;
// The carving counts at least this much once it is counted.
inline constexpr uint32_t kCarvingProgressMinimum = 10;

// The sum of the engines' shares, before the phase's cap and the floor.
uint32_t rescueProgressSum(const RescueProgressParts& parts);
// The highest value while the file-system rescue and the carving run.
uint32_t fatRescuePhaseProgressCap(bool avchdRescue);
