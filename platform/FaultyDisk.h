#pragma once
// Injected faults in front of a disk: sectors that fail to read with a chosen code, or that make the
// card vanish (codes 2 and 21), after which every transfer fails with that code.
#include <cstdint>
#include <memory>
#include <vector>

#include "Disk.h"

namespace platform {

struct SectorFault {
  uint64_t first = 0;
  uint64_t last = 0;  // inclusive
  uint32_t code = 0;
};

bool faultMakesCardVanish(uint32_t code);

std::unique_ptr<Disk> withFaults(std::unique_ptr<Disk> disk, std::vector<SectorFault> faults);

}  // namespace platform
