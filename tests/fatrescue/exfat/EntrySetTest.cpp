// exFAT entry sets: the index of a directory, the set check, long names and 8.3 aliases, and the
// allocation bitmap test.
#include <gtest/gtest.h>

#include "fatrescue/exfat/AllocationBitmapData.h"
#include "fatrescue/exfat/DirectoryEntryDataControlEx.h"
#include "fatrescue/exfat/DirectoryEntryDataManagerEx.h"
#include "tests/fatrescue/exfat/EntrySetBuilder.h"

using exfattest::fileSet;
using exfattest::FileSetSpec;

namespace {

std::vector<uint8_t> firstBytes(std::vector<uint8_t> bytes, size_t count) {
  bytes.resize(count);
  return bytes;
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

DirectoryEntryDataControlEx control(const std::vector<uint8_t>& bytes) {
  DirectoryEntryDataControlEx set;
  set.setData(bytes);
  return set;
}

DirectoryEntryDataManagerEx directory(std::vector<uint8_t> bytes) {
  DirectoryEntryDataManagerEx manager;
  manager.setData(1, static_cast<uint32_t>(bytes.size()), std::move(bytes));
  return manager;
}

// A set with the given number of file name entries, whatever the name needs.
std::vector<uint8_t> setWithNameEntries(size_t nameEntries, uint8_t secondaryCount) {
  std::vector<uint8_t> set = fileSet({.name = u"A.JPG"});
  set.resize((2 + nameEntries) * 32, 0);
  for (size_t entry = 64; entry < set.size(); entry += 32) set[entry] = 0xC1;
  // The stored checksum still belongs to the three entries of A.JPG with their old count, so a
  // test that wants the strict check to pass has to store it again.
  set[1] = secondaryCount;
  return set;
}

}  // namespace

TEST(ExFATDirectoryIndex, IndexesSetsPastTheEndMarkerAndFindsTheTables) {
  const auto bytes =
      concat({exfattest::tableEntry(0x81, 2, 512), exfattest::tableEntry(0x82, 3, 5836), fileSet({.name = u"LIVE.JPG"}),
              std::vector<uint8_t>(64, 0), fileSet({.name = u"GONE.JPG", .deleted = true})});
  const auto manager = directory(bytes);
  EXPECT_TRUE(manager.isLoaded());
  EXPECT_TRUE(manager.isRootDirectory());

  DirectoryEntryDataControlEx set;
  // LIVE.JPG is set 0 and the table entries are not counted. The two all-zero entries behind it do
  // not stop the index, which is why the deleted set is found as number 1.
  ASSERT_TRUE(manager.getEntrySet(1, set));
  EXPECT_EQ(set.getLongFileName(), "GONE.JPG");
  EXPECT_FALSE(set.isInUse());
  EXPECT_FALSE(manager.getEntrySet(2, set));
  // A failed lookup also resets the set passed in: it reads as type 0xFF and no longer as
  // GONE.JPG.
  EXPECT_EQ(set.getEntryType(), 0xFFu);

  ASSERT_TRUE(manager.getUpcaseTableEntry(set));
  EXPECT_EQ(set.getFirstCluster(), 3u);
  EXPECT_EQ(set.getDataLength(), 5836u);
  // The builder leaves the flags byte of a table entry at 0, and the table must still not be
  // reported as a FAT chain.
  EXPECT_FALSE(set.isFatChain());
  ASSERT_TRUE(manager.getAllocationBitmapEntry(set));
  EXPECT_EQ(set.getFirstCluster(), 2u);
}

// Types 0x02 and 0x01 are the two tables with bit 7 cleared, here with the up-case table first, so
// neither the in-use bit nor the order matters. One table alone, or an empty directory, is no
// root.
TEST(ExFATDirectoryIndex, RootTestNeedsBothTablesInEitherForm) {
  EXPECT_TRUE(
      directory(concat({exfattest::tableEntry(0x02, 3, 1), exfattest::tableEntry(0x01, 2, 1)})).isRootDirectory());
  EXPECT_FALSE(directory(exfattest::tableEntry(0x81, 2, 1)).isRootDirectory());
  EXPECT_FALSE(directory({}).isRootDirectory());
  DirectoryEntryDataControlEx set;
  EXPECT_FALSE(directory({}).getAllocationBitmapEntry(set));
}

TEST(ExFATDirectoryIndex, SetRunsAtMostEighteenSecondariesAndStrictCheckCutsToTheCount) {
  // The directory has 22 entries and its file entry counts 17 secondaries. The index does not go
  // by that count: it takes the file entry and 18 secondaries, 19 * 32 = 608 bytes, and leaves the
  // cut to the strict check.
  const auto manager = directory(setWithNameEntries(20, 17));
  DirectoryEntryDataControlEx set;
  ASSERT_TRUE(manager.getEntrySet(0, set));
  EXPECT_EQ(set.getData().size(), 19u * 32);
  // The two entries past the set start nothing new.
  EXPECT_FALSE(manager.getEntrySet(1, set));

  std::vector<uint8_t> bytes = setWithNameEntries(20, 17);
  // The count of 17 names 18 entries, so the checksum is taken over those alone. Copying the first
  // four bytes back carries type, count and checksum into the longer set; the sum then matches
  // once the strict check has cut off the 19th entry.
  std::vector<uint8_t> expected = firstBytes(bytes, 18 * 32);
  exfattest::storeChecksum(expected);
  std::copy(expected.begin(), expected.begin() + 4, bytes.begin());
  bytes.resize(19 * 32);
  auto checked = control(bytes);
  EXPECT_EQ(checked.check(0), 0);
  EXPECT_EQ(checked.getData(), expected);
  auto lenient = control(bytes);  // lenient mode never cuts, and ignores the count and checksum
  EXPECT_EQ(lenient.check(1), 0);
  EXPECT_EQ(lenient.getData().size(), 19u * 32);
}

TEST(ExFATDirectoryIndex, ShortAndOddBuffersGiveNothing) {
  const auto manager = directory(std::vector<uint8_t>{0x85, 0x02});
  DirectoryEntryDataControlEx set;
  EXPECT_FALSE(manager.getEntrySet(0, set));
  // 40 bytes hold the file entry and just 8 bytes of the stream extension. The first cluster at
  // offset 52 and the size at 56 lie past the end, and must read as 0.
  const auto lone = control(firstBytes(fileSet({}), 40));
  EXPECT_EQ(lone.getFirstCluster(), 0u);  // the stream extension is not whole
  EXPECT_EQ(lone.getDataLength(), 0u);
  EXPECT_EQ(lone.getLongFileName(), "");
  EXPECT_EQ(control({}).check(0), 2);
}

// In the cases below, 0 is a pass, 1 is a set that both modes reject, and 2 is one that the strict
// check refuses while the lenient one takes it.
struct CheckCase {
  const char* what;
  std::vector<uint8_t> set;
  int strict;
  int lenient;
};

class ExFATSetCheck : public testing::TestWithParam<CheckCase> {};

TEST_P(ExFATSetCheck, GivesTheResultOfBothModes) {
  SCOPED_TRACE(GetParam().what);
  // Each mode gets a set of its own, because a strict check may shorten the data it holds.
  EXPECT_EQ(control(GetParam().set).check(0), GetParam().strict) << "strict";
  EXPECT_EQ(control(GetParam().set).check(1), GetParam().lenient) << "lenient";
}

namespace {

// The checksum is not stored again, so the strict check sees it as it was before the patch.
std::vector<uint8_t> patched(std::vector<uint8_t> set, size_t offset, uint8_t value) {
  set[offset] = value;
  return set;
}

// Clusters are numbered from 2, so first clusters 0 and 1 name no data and fail in both modes, as
// do size 0 and a missing stream extension. The short valid length comes with a correct checksum,
// which shows that the strict check compares the two lengths as well. A count of 5 exceeds the 2
// secondaries of a FILE.JPG set. The last case puts 0x85 back in front of entries that still have
// the deleted types 0x40 and 0x41.
std::vector<CheckCase> checkCases() {
  return {
      {"good", fileSet({}), 0, 0},
      {"deleted set with the checksum of its live form", fileSet({.name = u"IMG_0001.JPG", .deleted = true}), 0, 0},
      {"valid length below the size", fileSet({.dataLength = 5000, .validDataLength = 4096}), 2, 0},
      {"size 0", fileSet({.dataLength = 0, .validDataLength = 0}), 1, 1},
      {"first cluster 0", fileSet({.firstCluster = 0}), 1, 1},
      {"first cluster 1", fileSet({.firstCluster = 1}), 1, 1},
      {"wrong checksum", patched(fileSet({}), 2, 0x55), 2, 0},
      {"secondary count above the entries", patched(fileSet({}), 1, 5), 2, 0},
      {"file entry alone", firstBytes(fileSet({}), 32), 1, 1},
      {"live file entry over deleted secondaries", patched(fileSet({.deleted = true}), 0, 0x85), 2, 0},
  };
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Cases, ExFATSetCheck, testing::ValuesIn(checkCases()));

TEST(ExFATSetFields, DecodesSizesChainFlagAndDirectoryBit) {
  // A size of 1 << 40 has its lower 32 bits all zero, so reading half of the field would give 0.
  auto set = control(fileSet(
      {.firstCluster = 77, .dataLength = 1ull << 40, .validDataLength = 4096, .noFatChain = false, .directory = true}));
  EXPECT_EQ(set.getFirstCluster(), 77u);
  EXPECT_EQ(set.getDataLength(), 1ull << 40);
  EXPECT_EQ(set.getValidDataLength(), 4096u);
  EXPECT_TRUE(set.isFatChain());
  EXPECT_TRUE(set.isDirectory());
  EXPECT_TRUE(set.isInUse());
  set.setDataLength(8192);
  EXPECT_EQ(set.getDataLength(), 8192u);
  EXPECT_FALSE(control(fileSet({})).isFatChain());
}

TEST(ExFATSetFields, NormalizesTheKnownTypes) {
  int known = 0;
  // The loop stops before 0xFF because that value is the answer for an unknown type and would
  // count as known by equalling itself.
  for (int type = 0; type < 0xFF; ++type)
    if (DirectoryEntryDataControlEx::normalizeEntryType(static_cast<uint8_t>(type)) == static_cast<uint32_t>(type))
      ++known;
  EXPECT_EQ(known, 24);
  EXPECT_EQ(DirectoryEntryDataControlEx::normalizeEntryType(0x00), 0xFFu);
  EXPECT_EQ(DirectoryEntryDataControlEx::normalizeEntryType(0xE1), 0xE1u);
  EXPECT_EQ(DirectoryEntryDataControlEx::normalizeEntryType(0x84), 0xFFu);
}

TEST(ExFATLongName, GathersUnitsAcrossEntriesUpToTheLengthOrANul) {
  // These 38 units fill two name entries of 15 and 8 units of a third.
  const std::u16string name = u"holiday photo at the beach, day 2.jpeg";
  EXPECT_EQ(control(fileSet({.name = name})).getLongFileName(), "holiday photo at the beach, day 2.jpeg");
  EXPECT_EQ(control(fileSet({.name = u"夏の写真.JPG"})).getLongFileName(), "夏の写真.JPG");

  auto shortened = fileSet({.name = u"ABCDEFGHIJKLMNOPQ"});
  // Byte 35 is the name length in units. Cutting it from 17 to 16 ends the name inside the second
  // entry, before the Q.
  shortened[35] = 16;
  EXPECT_EQ(control(shortened).getLongFileName(), "ABCDEFGHIJKLMNOP");
  auto withNul = fileSet({.name = u"AB"});
  // The length claims 10 units but zeros follow the second, so the NUL ends the name first.
  withNul[35] = 10;
  EXPECT_EQ(control(withNul).getLongFileName(), "AB");
}

TEST(ExFATLongName, ALoneSurrogateBecomesAQuestionMark) {
  // 0xD800 is the first half of a surrogate pair and the dot is no second half. The unit is
  // replaced by itself and the rest of the name survives.
  const std::u16string broken{u'A', static_cast<char16_t>(0xD800), u'.', u'J'};
  const auto set = control(fileSet({.name = broken}));
  EXPECT_EQ(set.getLongFileName(), "A?.J");
  EXPECT_EQ(set.getShortFileName(), "A?.J");
}

TEST(ExFATLongName, TheLongestNameConvertsWhole) {
  // 255 three-byte characters: 765 bytes of UTF-8, more than a record's name field holds.
  const std::u16string name(255, u'写');
  // 255 is also the largest value the one-byte name length can hold; the name takes 17 entries.
  EXPECT_EQ(control(fileSet({.name = name})).getLongFileName().size(), 765u);
}

struct AliasCase {
  const char* longName;
  const char* alias;
};

class ExFATAlias : public testing::TestWithParam<AliasCase> {};

TEST_P(ExFATAlias, FollowsTheShortNameRules) {
  EXPECT_EQ(DirectoryEntryDataControlEx::makeShortName(GetParam().longName), GetParam().alias);
}

// Lengths are counted in UTF-8 bytes, 8 for the base and 3 for the extension, which starts at the
// last dot. A name that fits is kept as it is: "abcde写" is 5 + 3 = 8 bytes. Otherwise spaces and
// the other dots go, the base is cut to 6 bytes and gets "~1", and the extension is cut to 3, so
// "holiday photo.jpeg" becomes "holida~1.jpe".
INSTANTIATE_TEST_SUITE_P(
    Names, ExFATAlias,
    testing::Values(AliasCase{"IMG_0001.JPG", "IMG_0001.JPG"}, AliasCase{"holiday photo.jpeg", "holida~1.jpe"},
                    AliasCase{"a.b.mov", "ab~1.mov"}, AliasCase{"clip.", "clip~1"}, AliasCase{"README", "README"},
                    AliasCase{".jpg", ".jpg"}, AliasCase{".profile", "~1.pro"}, AliasCase{"my file.x y", "myfile~1.xy"},
                    AliasCase{"", ""},
                    // a character cut by the extension's third byte or the base's sixth is dropped whole
                    AliasCase{"pic.a写", "pic~1.a"}, AliasCase{"abcd写真.jpg", "abcd~1.jpg"},
                    AliasCase{"abcde写.jpg", "abcde写.jpg"}, AliasCase{"写真写真.jpg", "写真~1.jpg"}));

TEST(ExFATBitmap, AllocatedClustersNeedEveryBitInsideTheBitmapAndTheCard) {
  AllocationBitmapData bitmap;
  // Bit 0 of the first byte is cluster 2, so 0x01 allocates cluster 2 alone and 0xFF allocates
  // clusters 10 to 17.
  bitmap.setBitmap({0x01, 0xFF});
  bitmap.setLastCluster(9);
  EXPECT_EQ(bitmap.isAllocatedClusters({2}), 1);
  EXPECT_EQ(bitmap.isAllocatedClusters({3}), 0);
  EXPECT_EQ(bitmap.isAllocatedClusters({}), 0);
  EXPECT_EQ(bitmap.isAllocatedClusters({2, 10}), 0);  // past the last cluster
  // Clusters 0 and 1 have no bit, and subtracting 2 from them must not wrap into an index.
  EXPECT_EQ(bitmap.isAllocatedClusters({0}), 0);
  EXPECT_EQ(bitmap.isAllocatedClusters({1}), 0);
  bitmap.setLastCluster(100);
  // With the limit raised, cluster 10 counts as allocated: its bit was set before, and the last
  // cluster of 9 alone ruled it out.
  EXPECT_EQ(bitmap.isAllocatedClusters({2, 10, 17}), 1);
  EXPECT_EQ(bitmap.isAllocatedClusters({18}), 0);  // beyond the bitmap's bytes
}
