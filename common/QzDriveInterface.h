/*
 * Separates QzDrive from the class that opens the drive, so that its header needs no more than a
 * forward declaration of the platform's disk.
 */
#pragma once
// A card drive opened for raw access: its physical disk, geometry and capacities.
#include <cstdint>

namespace platform {
class Disk;
}

class QzDriveInterface {
 public:
  QzDriveInterface();
  // Virtual, so that deleting through this interface also closes the implementation's drive.
  virtual ~QzDriveInterface();

  virtual void CloseDrive() = 0;
  virtual int isReady() const = 0;
  virtual char getDriveLetter() const = 0;
  virtual uint32_t getDeviceNumber() const = 0;
  virtual platform::Disk* getPhysicalDeviceHandle() const = 0;
  // Sectors and clusters are counted over the physical disk.
  virtual uint64_t getTotalSectors() const = 0;
  virtual uint64_t getTotalClusters() const = 0;
  virtual uint32_t getNumberOfBytesPerSector() const = 0;
  virtual uint32_t getDefaultNumberOfBytesPerSector() const = 0;
  virtual uint32_t getNumberOfSectorsPerCluster() const = 0;
  virtual uint64_t getLogicalDriveCapacity() const = 0;
  virtual uint64_t getPhysicalDeviceCapacity() const = 0;
};
