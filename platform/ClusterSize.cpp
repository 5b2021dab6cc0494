// The cluster size of a card's volume, which Windows measures with a disk-space list.
#include <cctype>
#include <cstring>
#include <vector>

#include "Disk.h"
#include "ErrorCodes.h"
#include "LastError.h"
#include "MountedVolumes.h"
#include "Volume.h"

namespace platform {

namespace {

constexpr uint32_t kBootSectorBytes = 512;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | static_cast<uint32_t>(le16(p + 2)) << 16; }
bool isPowerOfTwo(uint32_t value) { return value && !(value & (value - 1)); }

// Bytes per cluster that a FAT or exFAT boot sector declares; 0 when the sector is neither.
uint32_t bootSectorClusterSize(const uint8_t* sector) {
  if (std::memcmp(sector + 3, "EXFAT   ", 8) == 0) {
    const uint32_t sectorShift = sector[108];
    const uint32_t clusterShift = sector[109];
    if (sectorShift < 9 || sectorShift > 12 || clusterShift > 25 - sectorShift) return 0;
    return 1u << (sectorShift + clusterShift);
  }
  if (sector[0] != 0xEB && sector[0] != 0xE9) return 0;
  const uint32_t bytesPerSector = le16(sector + 11);
  const uint32_t sectorsPerCluster = sector[13];
  if (bytesPerSector < 512 || bytesPerSector > 4096 || !isPowerOfTwo(bytesPerSector)) return 0;
  if (!isPowerOfTwo(sectorsPerCluster)) return 0;
  return bytesPerSector * sectorsPerCluster;
}

bool readBytes(Disk& disk, uint64_t offset, std::vector<uint8_t>& sector) {
  sector.assign(disk.sectorSize() > kBootSectorBytes ? disk.sectorSize() : kBootSectorBytes, 0);
  uint32_t got = 0;
  return disk.readAt(offset, sector.data(), static_cast<uint32_t>(sector.size()), got) && got >= kBootSectorBytes;
}

// The boot sector of the volume: its first sector, or, for an image holding a partition table,
// the first sector of its first partition.
uint32_t clusterSizeFromBootSector(const DriveEntry& drive) {
  std::unique_ptr<Disk> volume = drive.provided ? drive.provided->open()
                                              : openDiskFile(drive.volumePath, {.writable = false, .sectorSize = drive.sectorSize});
  if (!volume) return 0;
  std::vector<uint8_t> sector;
  if (!readBytes(*volume, 0, sector)) return 0;
  if (const uint32_t size = bootSectorClusterSize(sector.data())) return size;
  if (!drive.image || sector[510] != 0x55 || sector[511] != 0xAA) return 0;
  const uint64_t firstSector = le32(sector.data() + 446 + 8);
  if (!readBytes(*volume, firstSector * volume->sectorSize(), sector)) return 0;
  return bootSectorClusterSize(sector.data());
}

// The cluster sizes the SD card standard formats cards with, by capacity.
uint32_t standardClusterSize(uint64_t capacity) {
  constexpr uint64_t MiB = 1024 * 1024;
  constexpr uint64_t GiB = 1024 * MiB;
  if (capacity <= 8 * MiB) return 8 * 1024;
  if (capacity <= 1 * GiB) return 16 * 1024;
  if (capacity <= 32 * GiB) return 32 * 1024;
  if (capacity <= 512 * GiB) return 128 * 1024;
  return 256 * 1024;
}

}  // namespace

bool queryClusterSize(char letter, uint32_t& bytesPerCluster) {
  auto drive = findDrive(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
  if (!drive) {
    setLastError(ERROR_NOT_READY);
    return false;
  }
  bytesPerCluster = drive->clusterSize;
  if (!bytesPerCluster && !drive->image) bytesPerCluster = mountedVolumeBlockSize(drive->volumePath).value_or(0);
  if (!bytesPerCluster) bytesPerCluster = clusterSizeFromBootSector(*drive);
  if (!bytesPerCluster) bytesPerCluster = standardClusterSize(volumeCapacity(letter));
  return true;
}

}  // namespace platform
