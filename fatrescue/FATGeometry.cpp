/*
 * Works out cluster size, FAT width and FAT length from sizes alone, using integer arithmetic and
 * fixed tables. The functions keep no state and can be called in any order; sizes they cannot
 * place give 0 or fall to a default row.
 */
#include "fatrescue/FATGeometry.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint64_t kMostFat12Entries = 4096;
constexpr uint64_t kFat16BytesBound = 0x20000;
constexpr uint32_t kLargestSectorsPerCluster = 128;

}  // namespace

uint32_t fatWidthOfPartitionType(uint32_t partitionType) {
  switch (partitionType) {
    case 0x01: return FAT_TYPE_FAT12;
    case 0x04:
    case 0x06:
    case 0x0E: return FAT_TYPE_FAT16;
    case 0x0B:
    case 0x0C: return FAT_TYPE_FAT32_LBA;
    case 0x07: return FAT_TYPE_EXFAT;
    default: return 0;
  }
}

uint32_t firstFatWidthForBytes(uint64_t fatBytes) {
  const uint64_t fat12Entries = fatEntriesForBytes(fatBytes, FAT_TYPE_FAT12);
  if (fat12Entries >= 1 && fat12Entries <= kMostFat12Entries) return FAT_TYPE_FAT12;
  // A FAT of exactly 131072 bytes, 65536 entries, still reads as FAT16. Sizes 0 and 1 fail both
  // tests and end up as FAT32.
  if (fatBytes >= 2 && fatBytes - 2 < kFat16BytesBound) return FAT_TYPE_FAT16;
  return FAT_TYPE_FAT32_LBA;
}

uint64_t fatEntriesForBytes(uint64_t fatBytes, uint32_t width) {
  if (width == FAT_TYPE_FAT12) return fatBytes * 2 / 3;
  if (width == FAT_TYPE_FAT16) return fatBytes / 2;
  return fatBytes / 4;
}

uint32_t sectorsPerClusterForEntries(uint64_t lastSector, uint64_t entries) {
  uint64_t excessBefore = 0;
  for (uint32_t p = 1;; p *= 2) {
    const uint64_t clusters = static_cast<uint32_t>(lastSector / p);
    // For last sector 1000000 and 60000 entries, 16 gives 62500 clusters (2500 over) and 32 gives
    // 31250 (28750 short), so 16 wins. For 32000 entries 32 is only 750 short and wins; a tie also
    // takes the larger size.
    if (clusters < entries) return p > 1 && excessBefore < entries - clusters ? p / 2 : p;
    if (p >= kLargestSectorsPerCluster) return 0;
    excessBefore = clusters - entries;
  }
}

CapacityGeometry capacityGeometry(uint64_t cardBytes) {
  uint32_t sectorsPerCluster = 64;
  if (cardBytes < 0xE00000) {
    sectorsPerCluster = 16;
  } else if (cardBytes <= 0x80FFFFF) {
    sectorsPerCluster = 32;
  }
  // Card bytes below each bound, and the FAT sectors such a card gets; the 200 to 300 MB row really
  // is smaller than the one before.
  static constexpr std::array<std::pair<uint64_t, uint32_t>, 9> kFatSectors = {{
      {0x600000, 2},
      {0x1800000, 3},
      {0x3C00000, 6},
      {0x6400000, 12},
      {0xC800000, 31},
      {0x12C00000, 30},
      {0x32000000, 60},
      {0x3FFFFFFF, 122},
      {0x8FFFFFFF, 244},
  }};
  // Takes the first bound above the capacity, so the rows must stay in ascending order. A 512 MiB
  // card gets 60 FAT sectors.
  const auto row = std::find_if(kFatSectors.begin(), kFatSectors.end(),
                                [&](const auto& bound) { return cardBytes < bound.first; });
  return {sectorsPerCluster, row == kFatSectors.end() ? 969u : row->second};
}

uint32_t lastClusterOf(uint64_t lastSector, uint64_t cluster2Sector, uint32_t sectorsPerCluster) {
  // Must precede the next line, where the subtraction would wrap and the division could be by
  // zero.
  if (lastSector < cluster2Sector || sectorsPerCluster == 0) return 0;
  const uint64_t cluster = (lastSector - cluster2Sector) / sectorsPerCluster + 2;
  return static_cast<uint32_t>(std::min<uint64_t>(cluster, UINT32_MAX));
}
