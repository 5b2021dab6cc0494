#pragma once
// The arithmetic of a FAT12/16/32 volume's geometry when its boot sector is gone: the FAT width that a
// partition type code stands for, the cluster size that fits a FAT of a given size to the card, and
// the geometry a card of a given capacity is formatted with.
#include <cstdint>

#include "fatrescue/FATData.h"

// FAT width (FAT_TYPE_FAT12, FAT_TYPE_FAT16 or FAT_TYPE_FAT32_LBA, FAT_TYPE_EXFAT) of a partition type
// code; 0 for a code without a FAT. 0x0E (FAT16 with LBA) reads as FAT16.
uint32_t fatWidthOfPartitionType(uint32_t partitionType);

// The widest FAT type a FAT of the given bytes starts the search with: FAT12 when it has at most
// 4096 entries, FAT16 while it is below 128 KiB, FAT32 otherwise.
uint32_t firstFatWidthForBytes(uint64_t fatBytes);

// Entries of a FAT of the given bytes and width.
uint64_t fatEntriesForBytes(uint64_t fatBytes, uint32_t width);

// The power of two from 1 to 128 whose cluster count of the card comes closest to the FAT's entries,
// just below them or, when that overshoots less, just above; 0 when even 128 leaves too many clusters.
uint32_t sectorsPerClusterForEntries(uint64_t lastSector, uint64_t entries);

// What a card of the given capacity is formatted with by default.
struct CapacityGeometry {
  uint32_t sectorsPerCluster;
  uint32_t fatSectors;
};
CapacityGeometry capacityGeometry(uint64_t cardBytes);

// The last cluster that the last readable sector lies in; 0 when it lies before cluster 2 or the
// cluster size is unknown. Clusters beyond 32 bits are cut to the largest cluster number.
uint32_t lastClusterOf(uint64_t lastSector, uint64_t cluster2Sector, uint32_t sectorsPerCluster);
