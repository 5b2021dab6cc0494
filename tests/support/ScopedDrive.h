#pragma once
// Puts an image file (or a card in memory) behind a drive letter for the life of a test.
#include <memory>
#include <string>
#include <vector>

#include "platform/Drives.h"

namespace testsupport {

class ScopedDrive {
 public:
  // sectorSize 0: the image's own (512).
  ScopedDrive(char letter, const std::string& imagePath, std::vector<platform::SectorFault> faults = {},
              uint32_t sectorSize = 0);
  explicit ScopedDrive(platform::DriveEntry drive);
  ~ScopedDrive();
  ScopedDrive(const ScopedDrive&) = delete;
  ScopedDrive& operator=(const ScopedDrive&) = delete;

  char letter() const { return m_letter; }

 private:
  char m_letter;
};

// A card of the given bytes in memory.
platform::DriveEntry memoryDrive(char letter, std::vector<uint8_t> bytes, uint32_t sectorSize = 512);

// A drive for a disk the test provides.
platform::DriveEntry providedDrive(char letter, std::shared_ptr<platform::ProvidedDisk> disk);

}  // namespace testsupport
