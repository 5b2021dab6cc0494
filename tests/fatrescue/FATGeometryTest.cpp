/*
 * Pins the numbers the FAT geometry functions return, mostly at the edges where the answer
 * changes. The calls share no state, so the tests can run in any order. The cluster size cases run
 * through one parameterized test, whose expectations come from the table at its instantiation; the
 * others call the functions directly.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "fatrescue/FATGeometry.h"

TEST(FATGeometry, PartitionTypesNameTheirFATWidth) {
  EXPECT_EQ(fatWidthOfPartitionType(0x01), FAT_TYPE_FAT12);
  EXPECT_EQ(fatWidthOfPartitionType(0x04), FAT_TYPE_FAT16);
  EXPECT_EQ(fatWidthOfPartitionType(0x06), FAT_TYPE_FAT16);
  EXPECT_EQ(fatWidthOfPartitionType(0x0E), FAT_TYPE_FAT16);
  EXPECT_EQ(fatWidthOfPartitionType(0x0B), FAT_TYPE_FAT32_LBA);
  EXPECT_EQ(fatWidthOfPartitionType(0x0C), FAT_TYPE_FAT32_LBA);
  // 0x05 and 0x0F are extended partitions and 0x83 is a Linux one; a type without a FAT width
  // gives 0.
  EXPECT_EQ(fatWidthOfPartitionType(0x05), 0u);
  EXPECT_EQ(fatWidthOfPartitionType(0x0F), 0u);
  EXPECT_EQ(fatWidthOfPartitionType(0x83), 0u);
}

TEST(FATGeometry, FATPairStartsWithTheNarrowestWidthThatHoldsTheTable) {
  EXPECT_EQ(firstFatWidthForBytes(3072), FAT_TYPE_FAT12);  // six sectors: 2048 entries
  EXPECT_EQ(fatEntriesForBytes(3072, FAT_TYPE_FAT12), 2048u);
  EXPECT_EQ(firstFatWidthForBytes(6144), FAT_TYPE_FAT12);  // exactly 4096 entries
  // At 12 bits, 6656 bytes would hold 4437 entries, more than the 4096 that FAT12 is allowed here.
  EXPECT_EQ(firstFatWidthForBytes(6656), FAT_TYPE_FAT16);
  // 0x20001 bytes hold 65536 whole 16-bit entries and a spare byte; one byte more completes entry
  // 65537, and the width moves on to FAT32.
  EXPECT_EQ(firstFatWidthForBytes(0x20001), FAT_TYPE_FAT16);
  EXPECT_EQ(firstFatWidthForBytes(0x20002), FAT_TYPE_FAT32_LBA);
  EXPECT_EQ(fatEntriesForBytes(0x20000, FAT_TYPE_FAT16), 0x10000u);
  EXPECT_EQ(fatEntriesForBytes(0x20000, FAT_TYPE_FAT32_LBA), 0x8000u);
}

namespace {

struct ClusterSizeCase {
  uint64_t lastSector;
  uint64_t entries;
  // 0 means that no cluster size up to 128 sectors fits.
  uint32_t sectorsPerCluster;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ClusterSizeCase.
void PrintTo(const ClusterSizeCase& c, std::ostream* out) {
  *out << "last sector " << c.lastSector << ", " << c.entries << " entries";
}

class SectorsPerCluster : public testing::TestWithParam<ClusterSizeCase> {};

}  // namespace

TEST_P(SectorsPerCluster, ComeClosestToTheFATEntries) {
  const auto& c = GetParam();
  EXPECT_EQ(sectorsPerClusterForEntries(c.lastSector, c.entries), c.sectorsPerCluster);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, SectorsPerCluster,
    testing::Values(
        // fewer sectors than entries: the first power already fits
        ClusterSizeCase{1000, 2048, 1},
        // 2048 entries: 16 sectors per cluster leaves 2000 clusters, 8 would leave 4000
        ClusterSizeCase{32000, 2048, 16},
        // at 4 the count overshoots by 48, at 8 it falls short by 1024: the smaller power wins
        ClusterSizeCase{8384, 2048, 4},
        // 1 GiB card, FAT32 of 1660 sectors
        ClusterSizeCase{2097151, 1660 * 128, 8},
        // even 128 sectors per cluster leave more clusters than entries
        ClusterSizeCase{128u * 5000, 4000, 0}));

TEST(FATGeometry, CapacityRebuildTable) {
  EXPECT_EQ(capacityGeometry(150'000'000).sectorsPerCluster, 64u);
  EXPECT_EQ(capacityGeometry(150'000'000).fatSectors, 31u);
  EXPECT_EQ(capacityGeometry(250'000'000).fatSectors, 30u);  // smaller than the row before
  EXPECT_EQ(capacityGeometry(0x5FFFFF).sectorsPerCluster, 16u);
  EXPECT_EQ(capacityGeometry(0x5FFFFF).fatSectors, 2u);
  EXPECT_EQ(capacityGeometry(0x600000).fatSectors, 3u);
  EXPECT_EQ(capacityGeometry(0xE00000).sectorsPerCluster, 32u);
  EXPECT_EQ(capacityGeometry(0x80FFFFF).sectorsPerCluster, 32u);
  EXPECT_EQ(capacityGeometry(0x8100000).sectorsPerCluster, 64u);
  EXPECT_EQ(capacityGeometry(0x8FFFFFFE).fatSectors, 244u);
  EXPECT_EQ(capacityGeometry(8ull << 30).fatSectors, 969u);
  EXPECT_EQ(capacityGeometry(8ull << 30).sectorsPerCluster, 64u);
}

// Clusters count from 2 at the first data sector: (1099 - 100) / 4 + 2 = 251. A last sector before
// the data area, or a cluster size of 0, gives 0.
TEST(FATGeometry, LastClusterHoldsTheLastSector) {
  EXPECT_EQ(lastClusterOf(1099, 100, 4), 251u);  // sectors 1096..1099 are cluster 251
  EXPECT_EQ(lastClusterOf(100, 100, 4), 2u);
  EXPECT_EQ(lastClusterOf(99, 100, 4), 0u);
  EXPECT_EQ(lastClusterOf(5000, 100, 0), 0u);
  // The result is capped: cut to 32 bits, 2^40 + 2 would look like cluster 2.
  EXPECT_EQ(lastClusterOf(1ull << 40, 0, 1), UINT32_MAX);
}
