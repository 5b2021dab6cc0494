#pragma once
// Told of each run of card sectors a scan has read, while the run's bytes are still in memory, so
// that what the later scans of the same rescue look for can be taken from them there instead of
// from the card again.
#include <cstdint>

class SectorRunObserver {
 public:
  SectorRunObserver() = default;
  virtual ~SectorRunObserver() = default;
  SectorRunObserver(const SectorRunObserver&) = delete;
  SectorRunObserver& operator=(const SectorRunObserver&) = delete;

  // count sectors of bytesPerSector bytes from sector first on, as the card gave them (a defective
  // sector as zeros).
  virtual void sectorsRead(uint64_t first, uint32_t count, uint32_t bytesPerSector, const unsigned char* bytes) = 0;
};
