#pragma once
// A handle on an opened card drive for capacity and geometry queries; copies share the drive, and
// the last one to go closes and unlocks it.
#include <cstdint>
#include <memory>

#include "common/QzDriveInterface.h"

class QzDrive {
 public:
  explicit QzDrive(char driveLetter);
  ~QzDrive();

  int isReady() const;
  void CloseDrive() const;
  char getDriveLetter() const;
  uint32_t getDeviceNumber() const;
  uint32_t getNumberOfBytesPerSector() const;
  uint32_t getDefaultNumberOfBytesPerSector() const;
  uint32_t getNumberOfSectorsPerCluster() const;
  uint64_t getTotalSectors() const;
  uint64_t getTotalClusters() const;
  platform::Disk* getPhysicalDeviceHandle() const;
  uint64_t getLogicalDriveCapacity() const;
  uint64_t getPhysicalDeviceCapacity() const;

 private:
  std::shared_ptr<QzDriveInterface> m_drive;
};
