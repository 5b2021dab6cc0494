#pragma once
// Where a FAT12/16/32 volume keeps its structures, in sectors of the card, as its (found or rebuilt)
// parameter block gives them. All sums are 64-bit.
#include <cstdint>

#include "fatrescue/FATData.h"

struct FATVolumeLayout {
  uint32_t width = 0;  // FAT_TYPE_FAT12, FAT_TYPE_FAT16 or FAT_TYPE_FAT32_LBA; 0 when unknown
  uint64_t partitionStart = 0;
  uint32_t reservedSectors = 0;
  uint32_t fatSectors = 0;  // of one copy
  uint32_t fatCount = 0;
  uint32_t rootEntryCount = 0;
  uint32_t sectorsPerCluster = 0;
  uint32_t rootCluster = 0;
  uint32_t bytesPerSector = 0;

  bool isFAT32() const { return width == FAT_TYPE_FAT32 || width == FAT_TYPE_FAT32_LBA; }
  uint64_t fatStart(uint32_t copy) const {
    return partitionStart + reservedSectors + static_cast<uint64_t>(copy) * fatSectors;
  }
  uint64_t rootDirectorySector() const { return fatStart(fatCount); }
  // The FAT12/16 root directory: as many sectors as its entries fill.
  uint32_t rootDirectorySectors() const {
    if (bytesPerSector == 0) return 0;
    return static_cast<uint32_t>((static_cast<uint64_t>(rootEntryCount) * 32 + bytesPerSector - 1) / bytesPerSector);
  }
  uint64_t clusterToSector(uint32_t cluster) const {
    if (cluster < 2) return 0;
    return rootDirectorySector() + rootDirectorySectors() + static_cast<uint64_t>(cluster - 2) * sectorsPerCluster;
  }
  uint32_t clusterBytes() const { return bytesPerSector * sectorsPerCluster; }
};
