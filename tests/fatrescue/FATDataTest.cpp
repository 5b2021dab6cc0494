/*
 * Checks the reading of FAT tables and the cluster arithmetic on small tables written out entry by
 * entry. fat16 and fat32 turn lists of entries into little-endian bytes and load them into a
 * FATData, which is then tested for validity, single entries and whole chains. FATTableInfo is
 * tested on top of such copies: mapping clusters to sectors, marking clusters to skip and choosing
 * a copy. In the lists, the position of a value is its cluster number, so the first two values
 * belong to no file.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/QzException.h"
#include "fatrescue/FATData.h"
#include "fatrescue/FATTableInfo.h"

namespace {

// A FAT16 table from its entries.
std::shared_ptr<FATData> fat16(const std::vector<uint16_t>& entries) {
  std::vector<unsigned char> bytes;
  for (uint16_t e : entries) {
    bytes.push_back(static_cast<unsigned char>(e));
    bytes.push_back(static_cast<unsigned char>(e >> 8));
  }
  auto data = std::make_shared<FATData>();
  data->load(bytes.data(), bytes.size(), FAT_TYPE_FAT16);
  return data;
}

std::shared_ptr<FATData> fat32(const std::vector<uint32_t>& entries, uint32_t type = FAT_TYPE_FAT32) {
  std::vector<unsigned char> bytes;
  for (uint32_t e : entries)
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<unsigned char>(e >> shift));
  auto data = std::make_shared<FATData>();
  data->load(bytes.data(), bytes.size(), type);
  return data;
}

}  // namespace

TEST(FATData, Fat12SectorHas341EntriesAndTheLastGroupGivesOne) {
  std::vector<unsigned char> sector(512, 0);
  sector[0] = 0xF8;
  sector[1] = 0xFF;
  sector[2] = 0xFF;
  // entry 340 lies in bytes 510..511: the low 12 bits of that group's first entry
  sector[510] = 0x23;
  sector[511] = 0x01;
  FATData data;
  data.load(sector.data(), sector.size(), FAT_TYPE_FAT12);
  // 512 bytes hold 170 groups of 3 bytes with two entries each, which makes 340; the 2 bytes left
  // over are enough for one more.
  EXPECT_EQ(data.getCount(), 341u);
  EXPECT_TRUE(data.isValid());
  EXPECT_EQ(data.getEntry(340), 0x123u);
}

TEST(FATData, ValidityByType) {
  // Bit 27 of entry 1 is clear here, which is what makes a FAT32 copy invalid.
  EXPECT_FALSE(fat32({0x0FFFFFF8, 0x07FFFFFF, 0})->isValid());  // marked dirty
  EXPECT_TRUE(fat32({0x0FFFFFF8, 0x0FFFFFFF, 0})->isValid());
  EXPECT_TRUE(fat32({0xFFFFFFF8, 0xFFFFFFFF, 0}, FAT_TYPE_EXFAT)->isValid());  // masked to 28 bits
  // The top bit of entry 1 is clear here too, but on FAT16 that does not make the copy invalid.
  EXPECT_TRUE(fat16({0xFFF8, 0x7FFF, 0})->isValid());
  EXPECT_FALSE(fat16({0xFFF0, 0xFFFF, 0})->isValid());
}

TEST(FATData, UnknownTypeIsInvalidData) {
  const unsigned char bytes[8] = {};
  FATData data;
  try {
    data.load(bytes, sizeof bytes, 0x83);
    // Reached only if load returns without throwing.
    FAIL();
  } catch (const QzIOException& error) {
    EXPECT_EQ(error.getErrorCode(), 13u);
    EXPECT_EQ(error.getErrorLineNo(), 285u);
  }
}

TEST(FATData, EntryTests) {
  const auto data = fat16({0xFFF8, 0xFFFF, 3, 0xFFFF, 0, 0xFFF7, 1});
  EXPECT_TRUE(data->hasNext(2));
  EXPECT_TRUE(data->isEndOfChain(3));
  EXPECT_FALSE(data->hasNext(3));
  EXPECT_FALSE(data->isUsed(4));
  EXPECT_TRUE(data->isBad(5));
  // The value 1 is no link, as data clusters are numbered from 2.
  EXPECT_FALSE(data->isUsed(6));
  // Reads as a free entry, so a chain that leads off the table looks broken and not ended.
  EXPECT_EQ(data->getEntry(7), 0u);  // past the table
  EXPECT_TRUE(data->isChainHead(2));
  // Cluster 2 links to 3, so 3 is not the start of a chain.
  EXPECT_FALSE(data->isChainHead(3));
}

TEST(FATData, LinkPastTheLastClusterIsNoAllocation) {
  // Entry 2 links to 900, past the last cluster 100, and so does not count.
  EXPECT_FALSE(fat16({0xFFF8, 0xFFFF, 900, 0})->hasAllocations(100));
  EXPECT_TRUE(fat16({0xFFF8, 0xFFFF, 3, 0})->hasAllocations(100));
  EXPECT_FALSE(fat32({0x0FFFFFF8, 0x0FFFFFFF, 0x0FFFFFFF, 0})->hasAllocations(100));  // FAT32 needs two hits
  EXPECT_TRUE(fat32({0x0FFFFFF8, 0x0FFFFFFF, 0x0FFFFFFF, 0x0FFFFFFF})->hasAllocations(100));
}

TEST(FATData, CollectsOnlyWholeUnclaimedChains) {
  // 2->3->end; 4->5->4 loops; 6->7->free; 8 end but claimed; 9->10->end
  const auto data = fat16({0xFFF8, 0xFFFF, 3, 0xFFFF, 5, 4, 7, 0, 0xFFFF, 10, 0xFFFF, 0});
  std::vector<uint8_t> used(12, 0);
  used[8] = 1;
  std::vector<std::shared_ptr<ClusterList>> chains;
  // The bound 12 is one past the table's last entry, 11, and adds no chain.
  data->collectChains(used, 12, chains);
  ASSERT_EQ(chains.size(), 2u);
  EXPECT_EQ(*chains[0], (ClusterList{2, 3}));
  EXPECT_EQ(*chains[1], (ClusterList{9, 10}));
  // Clusters of the collected chains are now claimed, and 8 stays so. The loop 4, 5 and the broken
  // chain 6, 7 are left at 0, so a failed walk must not leave marks behind.
  EXPECT_EQ(used, (std::vector<uint8_t>{0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0}));
}

TEST(FATData, ChainsReachTheLastClusterButNoFurther) {
  // 2 end; 3->4->end with 4 the last cluster; 5->6: 6 lies past the last cluster
  const auto data = fat16({0xFFF8, 0xFFFF, 0xFFFF, 4, 0xFFFF, 6, 0xFFFF, 0});
  std::vector<uint8_t> used(8, 0);
  std::vector<std::shared_ptr<ClusterList>> chains;
  data->collectChains(used, 4, chains);
  ASSERT_EQ(chains.size(), 2u);
  EXPECT_EQ(*chains[1], (ClusterList{3, 4}));
  chains.clear();
  // Both are reset, because clusters claimed by the first call would be passed over in the second.
  used.assign(8, 0);
  data->collectChains(used, 5, chains);
  EXPECT_EQ(chains.size(), 2u);  // 5->6 leaves the card
}

TEST(FATData, ChainThroughAClaimedClusterIsGivenToNoOneElse) {
  // 2->3->end and 4->3 (cross-linked): 3 belongs to the file listed first
  const auto data = fat16({0xFFF8, 0xFFFF, 3, 0xFFFF, 3, 0});
  std::vector<uint8_t> used{0, 0, 1, 1, 0, 0};
  std::vector<std::shared_ptr<ClusterList>> chains;
  data->collectChains(used, 5, chains);
  EXPECT_TRUE(chains.empty());
  // The walk from 4 runs into the claimed 3, so the chain is dropped whole and 4 stays unclaimed.
  EXPECT_EQ(used[4], 0);
}

TEST(FATData, CollectingStopsOnCancel) {
  const auto data = fat16({0xFFF8, 0xFFFF, 0xFFFF, 0xFFFF});
  // Set before the call, so collecting must not reset the flag when it starts; otherwise 2 and 3
  // would come out as two chains.
  data->setCancel(1);
  std::vector<uint8_t> used(4, 0);
  std::vector<std::shared_ptr<ClusterList>> chains;
  data->collectChains(used, 4, chains);
  EXPECT_TRUE(chains.empty());
}

TEST(FATTableInfo, ConversionsAndSkipTable) {
  auto copies = std::make_shared<FATDataVector>(FATDataVector{fat16({0xFFF8, 0xFFFF, 0, 0, 0})});
  FATTableInfo table(copies, 600, 4, 512);
  EXPECT_EQ(table.convertClusterToLBA(0), 0u);
  EXPECT_EQ(table.convertClusterToLBA(1), 0u);
  EXPECT_EQ(table.convertClusterToLBA(2), 600u);
  // Cluster 3 covers sectors 604 to 607: (607 - 600) / 4 + 2 = 3. Sector 599 lies before the data
  // area and gives 0.
  EXPECT_EQ(table.convertLBAToCluster(607), 3u);
  EXPECT_EQ(table.convertLBAToCluster(599), 0u);
  EXPECT_EQ(table.getFATNumberOfIndex(), 5u);
  // The table ends at cluster 4, and a cluster past its end counts as one to skip.
  EXPECT_EQ(table.isSkipAnalyzeCluster(5u), 1);
  EXPECT_EQ(table.isSkipAnalyzeCluster(4u), 0);
  // Cluster 99 is outside the table and is passed over without an error.
  table.SetFATSkipTable(ClusterList{3, 4, 99}, 1);
  // One marked cluster is enough to skip the whole list, and an empty list is skipped as well.
  EXPECT_EQ(table.isSkipAnalyzeCluster(ClusterList{2, 3}), 1);
  EXPECT_EQ(table.isSkipAnalyzeCluster(ClusterList{2}), 0);
  EXPECT_EQ(table.isSkipAnalyzeCluster(ClusterList{}), 1);
  const FATTableInfo copy(table);
  EXPECT_EQ(copy.isSkipAnalyzeCluster(3u), 1);
}

TEST(FATTableInfo, LargeClusterNumbersMapPast32BitSectors) {
  auto copies = std::make_shared<FATDataVector>();
  FATTableInfo table(copies, 32768, 256, 512);
  // 0x01000000 clusters of 256 sectors make 2^32 sectors, so the product has to be computed in 64
  // bits.
  EXPECT_EQ(table.convertClusterToLBA(0x01000002), 32768u + 0x01000000ull * 256);
  EXPECT_EQ(table.getFATNumberOfIndex(), 0u);
  EXPECT_EQ(table.getFATData(GET_FATDATA_FIRST_VALID), nullptr);
}

TEST(FATTableInfo, CopySelection) {
  const auto invalid = fat16({0, 0, 0});
  const auto validA = fat16({0xFFF8, 0xFFFF, 0});
  const auto validB = fat16({0xFFF8, 0xFFFF, 0});
  // The pointers are compared, not the contents, so validA and validB differ although their
  // entries are equal.
  EXPECT_EQ(selectFATData({validA, validB}, GET_FATDATA_SECOND_VALID), validB);
  EXPECT_EQ(selectFATData({invalid, validA}, GET_FATDATA_SECOND_VALID), validA);
  EXPECT_EQ(selectFATData({invalid, validA}, GET_FATDATA_FIRST_VALID), validA);
  // With no second valid copy the result is the copy in second place, even though it is invalid
  // and the first is valid. A caller cannot take the result to be valid.
  EXPECT_EQ(selectFATData({validA, invalid}, GET_FATDATA_SECOND_VALID), invalid);
  EXPECT_EQ(selectFATData({invalid, invalid}, GET_FATDATA_FIRST_VALID), invalid);
}
