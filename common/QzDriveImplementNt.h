/*
 * Holds the volume and the physical disk as owned handles, beside the numbers read once while
 * opening. Geometry getters work from those numbers; only the logical capacity is asked of the
 * platform anew at each call.
 */
#pragma once
// The card behind a drive letter: its volume opened, locked and dismounted, its physical disk opened.
// The object exists only opened; its constructor throws QzIOException instead.
#include <memory>

#include "common/QzDriveInterface.h"

namespace platform {
class Volume;
}

class QzDriveImplementNt : public QzDriveInterface {
 public:
  explicit QzDriveImplementNt(char driveLetter);
  ~QzDriveImplementNt() override;

  void CloseDrive() override;
  int isReady() const override;
  char getDriveLetter() const override;
  uint32_t getDeviceNumber() const override;
  // Null once CloseDrive has run; the object keeps ownership.
  platform::Disk* getPhysicalDeviceHandle() const override;
  uint64_t getTotalSectors() const override;
  uint64_t getTotalClusters() const override;
  uint32_t getNumberOfBytesPerSector() const override;
  uint32_t getDefaultNumberOfBytesPerSector() const override;
  uint32_t getNumberOfSectorsPerCluster() const override;
  uint64_t getLogicalDriveCapacity() const override;
  uint64_t getPhysicalDeviceCapacity() const override;

 private:
  // The constructor runs these steps in the order declared here, and later ones use what earlier
  // ones stored.
  void checkDrivePresent() const;
  void queryDeviceNumber();
  void queryClusterSize();
  void openVolume();
  void lockVolume();
  void dismountVolume();
  void openPhysicalDrive();
  void queryDiskGeometry();

  char m_driveLetter;
  uint32_t m_deviceNumber = 0;
  // Kept in bytes because the cluster size is read before the sector size is known.
  uint32_t m_bytesPerCluster = 0;
  uint32_t m_bytesPerSector = 0;
  uint64_t m_physicalCapacity = 0;
  std::shared_ptr<platform::Disk> m_physicalDisk;
  std::shared_ptr<platform::Volume> m_volume;
};
