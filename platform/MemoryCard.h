#pragma once
// Disks the program provides itself instead of a file: tests and fuzzing put a card behind a drive
// letter without touching any device.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Disk.h"

namespace platform {

// Held by shared pointer: the disks it opens keep it alive.
class ProvidedDisk : public std::enable_shared_from_this<ProvidedDisk> {
 public:
  virtual ~ProvidedDisk() = default;
  virtual std::unique_ptr<Disk> open() = 0;
  std::atomic<bool> locked{false};  // the volume lock, as an exclusive open would hold it
};

// A card whose bytes are held in memory; writes change them.
class MemoryCard final : public ProvidedDisk {
 public:
  std::unique_ptr<Disk> open() override;

  std::vector<uint8_t> bytes;
  uint32_t sectorSize = 512;
};

}  // namespace platform
