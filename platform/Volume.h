#pragma once
// What opening "\\.\X:" gives on Windows: the volume behind a letter, the number of the physical disk
// that holds it, and its exclusive lock. The lock of a block device unmounts the card's file systems
// (one in use refuses it, as Windows refuses the lock of a volume with open files) and opens the device
// exclusively (nobody can mount the card while we hold it); an image file's lock is an flock.
#include <cstdint>
#include <memory>
#include <string>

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
  // What the layer knows of the last failed lock beyond its code (the mount point of a file system in
  // use); empty when nothing.
  const std::string& lockFailureText() const { return m_lockFailureText; }
  // The lock has unmounted the card's file systems already, as it must before it can hold the card.
  bool dismount() { return true; }
  bool unlock();

 private:
  Volume(DriveEntry drive, uint32_t deviceNumber, int fd);

  DriveEntry m_drive;
  uint32_t m_deviceNumber;
  int m_fd;            // the volume opened for reading (-1 for a card in memory)
  int m_lockFd = -1;   // the exclusive open of a block device
  bool m_locked = false;
  std::string m_lockFailureText;
};

// Opens the physical disk by the number a volume gave, with the drive's overrides and faults.
std::unique_ptr<Disk> openPhysicalDisk(uint32_t deviceNumber);

// The volume's cluster size in bytes: the drive's override, the mounted file system's block size,
// the FAT or exFAT boot sector, or the size the SD card standard formats a card of that size with.
bool queryClusterSize(char letter, uint32_t& bytesPerCluster);

// Total bytes of the volume (the mounted file system's size, else the partition's); 0 on failure.
uint64_t volumeCapacity(char letter);

}  // namespace platform
