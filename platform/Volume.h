#pragma once
// What opening "\\.\X:" gives on Windows: the volume behind a letter, the number of the physical disk
// that holds it, and its exclusive lock. The lock is an exclusive open of the block device (a mounted
// card refuses it, and nobody can mount the card while we hold it), an flock for an image file.
#include <cstdint>
#include <memory>

#include "Disk.h"
#include "Drives.h"

namespace platform {

class Volume {
 public:
  // Null with lastError() set when the letter has no volume or the volume cannot be opened.
  static std::unique_ptr<Volume> open(char letter);
  ~Volume();
  Volume(const Volume&) = delete;
  Volume& operator=(const Volume&) = delete;

  uint32_t deviceNumber() const { return m_deviceNumber; }
  const DriveEntry& drive() const { return m_drive; }

  bool lock();
  // Linux does not remount a volume behind our back: nothing to do.
  bool dismount() { return true; }
  bool unlock();

 private:
  Volume(DriveEntry drive, uint32_t deviceNumber, int fd);

  DriveEntry m_drive;
  uint32_t m_deviceNumber;
  int m_fd;            // the volume opened for reading (-1 for a card in memory)
  int m_lockFd = -1;   // the exclusive open of a block device
  bool m_locked = false;
};

// Opens the physical disk by the number a volume gave, with the drive's overrides and faults.
std::unique_ptr<Disk> openPhysicalDisk(uint32_t deviceNumber);

// The volume's cluster size in bytes: the drive's override, the mounted file system's block size,
// the FAT or exFAT boot sector, or the size the SD card standard formats a card of that size with.
bool queryClusterSize(char letter, uint32_t& bytesPerCluster);

// Total bytes of the volume (the mounted file system's size, else the partition's); 0 on failure.
uint64_t volumeCapacity(char letter);

}  // namespace platform
