#pragma once
// How long a rescue of a card will take, reckoned before it starts from the sizes of the card's
// volume and the speed of a timed read at its start.
#include <cstdint>
#include <optional>

#include "platform/DiskSpace.h"

struct RescueTimeFigures {
  uint64_t deviceSectors = 0;
  uint32_t bytesPerSector = 0;
  std::optional<platform::DiskSpace> volume;  // none when the volume's sizes cannot be asked
  uint64_t sectorsRead = 0;                   // in two seconds of timed reads
  bool ntPlatform = false;                    // the version query answers the NT platform
};

// The estimate in seconds; 0 without a sector size.
uint64_t estimateRescueSeconds(const RescueTimeFigures& figures);
