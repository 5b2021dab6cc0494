// The controller's rules by table: the combined progress of a rescue, the work archives' size limit,
// and which found files enter the merged list, when, and in which order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "controller/ArchiveSizeLimit.h"
#include "controller/RescueFileMerge.h"
#include "controller/RescueProgress.h"
#include "tests/controller/CarvingFixtures.h"

namespace {

// One row of the progress table; the brace lists below fill parts by position. The two optional
// values come last, and std::nullopt there means that the engine has given no figure yet, which is
// not the same as 0.
struct ProgressCase {
  std::string name;
  RescueProgressParts parts;
  uint32_t sum;
};

class CombinedProgress : public testing::TestWithParam<ProgressCase> {};

TEST_P(CombinedProgress, AddsTheEnginesShares) { EXPECT_EQ(rescueProgressSum(GetParam().parts), GetParam().sum); }

// With salvage off, file system and carving at 100 give 90, and carving at 40 gives 63, which fits
// 45 points each: 45 + 40 * 45 / 100 = 63. Fractions are cut off: 13 gives 5.85 and counts 5, 14
// gives 6.3 and counts 6. Carving at 0 still counts 4, but carving without a value counts nothing,
// as the row expecting 0 shows.
INSTANTIATE_TEST_SUITE_P(
    Table, CombinedProgress,
    testing::Values(
        ProgressCase{"NothingCountedYet", {}, 0},
        ProgressCase{"AvchdOffFileSystemDoneCarvingAt40", {false, true, 100, 40, std::nullopt}, 63},
        ProgressCase{"CarvingAloneAt0CountsItsMinimum", {true, false, 0, 0, std::nullopt}, 4},
        ProgressCase{"CarvingAloneAt13", {true, false, 0, 13, std::nullopt}, 5},
        ProgressCase{"CarvingAloneAt14", {true, false, 0, 14, std::nullopt}, 6},
        ProgressCase{"FileSystemProgressIgnoredWithoutAUsableFileSystem", {false, false, 80, std::nullopt, std::nullopt}, 0},
        ProgressCase{"AvchdOnAllDone", {true, true, 100, 100, 100}, 90},
        ProgressCase{"AvchdOnNoFileSystemAllDone", {true, false, 0, 100, 100}, 90},
        ProgressCase{"AvchdProgressIgnoredWhenSalvageIsOff", {false, true, 100, 100, 100}, 90}),
    carvingtest::CaseName());

// A plain TEST may share the name, because the parameterized suite is registered with its prefix,
// as Table/CombinedProgress. No GetParam() is available here.
TEST(CombinedProgress, CapsOfTheFileSystemRescuePhase) {
  EXPECT_EQ(fatRescuePhaseProgressCap(true), 60u);
  EXPECT_EQ(fatRescuePhaseProgressCap(false), 90u);
  EXPECT_EQ(kAvchdPhaseProgressCap, 95u);
  EXPECT_EQ(kRescueProgressFloor, 5u);
}

struct LimitCase {
  std::string name;
  uint64_t freeBytes;
  int operatorMode;
  uint32_t limit;
};

class ArchiveLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(ArchiveLimit, IsAQuarterOfTheFreeSpaceWithinItsBounds) {
  EXPECT_EQ(archiveSizeLimit(GetParam().freeBytes, GetParam().operatorMode), GetParam().limit);
}

// A quarter of 104857600 is 26214400, yet the row expects 26214403, so a bare division by four
// fails it. From 4 GiB the quarter is 1 GiB and the cap of 512 MiB holds. For 1 TiB the quarter is
// 2^38, which does not fit the 32-bit result, so the cap has to be applied before narrowing. Below
// 50 MiB, and in operator mode whatever the space, the limit is 0. The ull suffix matters: 4 << 30
// overflows an int.
INSTANTIATE_TEST_SUITE_P(Table, ArchiveLimit,
                         testing::Values(LimitCase{"Free40MiB", 40ull << 20, 0, 0},
                                         LimitCase{"JustBelow50MiB", 0x3200000 - 1, 0, 0},
                                         LimitCase{"Free100MB", 104857600, 0, 26214403},
                                         LimitCase{"Free4GiB", 4ull << 30, 0, 0x20000000},
                                         LimitCase{"Free1TiB", 1ull << 40, 0, 0x20000000},
                                         LimitCase{"OperatorMode", 4ull << 30, 1, 0}),
                         carvingtest::CaseName());

// Records as the engines make them.
std::shared_ptr<ARCHIVE_FILE_INFO> record(const char* name, E_RESCUE_KIND kind, bool ready, bool excluded = false,
                                          ClusterList clusters = {}) {
  auto item = std::make_shared<ARCHIVE_FILE_INFO>();
  // strncpy writes no terminator when the name fills the count, so the last byte must already be
  // zero from the construction of the record.
  std::strncpy(item->fileName, name, sizeof item->fileName - 1);
  item->rescueKind = kind;
  item->ready = ready ? 1 : 0;
  item->excluded = excluded ? 1 : 0;
  // Without clusters the pointer stays unset instead of pointing to an empty list; the NOCHAIN.JPG
  // and NO_CLUSTERS cases depend on that.
  if (!clusters.empty()) item->clusterList = std::make_shared<ClusterList>(std::move(clusters));
  return item;
}

std::vector<std::string> namesOf(const ArchiveFileVector& list) {
  std::vector<std::string> names;
  for (const auto& item : list) names.emplace_back(item->fileName);
  return names;
}

const auto noCarvedClusters = [](const std::shared_ptr<ClusterList>&) { return false; };

TEST(FileSystemMerge, WithoutAvchdSalvageMoviesAreExcludedAndEveryOtherReadyRecordIsListedInOrder) {
  ArchiveFileVector list{record("A.JPG", RESCUE_KIND_FAT_CHAIN, true), record("B.mts", RESCUE_KIND_FAT_CHAIN, true),
                         record("C.Mts", RESCUE_KIND_FAT_ORPHAN_CHAIN, true),
                         record("D.JPG", RESCUE_KIND_FAT_CONTIGUOUS, true)};
  ArchiveFileVector merged;
  // The first flag turns the AVCHD salvage on, the second is operator mode. The result is the
  // index to resume from: 4 here, since excluded records are passed over and do not stop the
  // merge.
  EXPECT_EQ(mergeFatRecords(list, 0, {false, false}, merged), 4u);
  EXPECT_EQ(namesOf(merged), (std::vector<std::string>{"A.JPG", "D.JPG"}));
  // The exclusion is set on the shared record itself, so whoever holds the record sees it, not
  // just this merge.
  EXPECT_TRUE(list[1]->isExcluded());
  EXPECT_TRUE(list[2]->isExcluded());
}

TEST(FileSystemMerge, ARecordNotReadyYetHoldsUpTheRecordsBehindItUntilItIs) {
  ArchiveFileVector list{record("A.JPG", RESCUE_KIND_FAT_CHAIN, true), record("B.JPG", RESCUE_KIND_FAT_CHAIN, false),
                         record("C.JPG", RESCUE_KIND_FAT_CHAIN, true)};
  ArchiveFileVector merged;
  // B.JPG at index 1 stops the merge, and C.JPG waits although it is ready, which keeps the order
  // of the list. Resuming at 1 after publish() adds B.JPG and C.JPG without listing A.JPG twice.
  uint32_t cursor = mergeFatRecords(list, 0, {false, false}, merged);
  EXPECT_EQ(cursor, 1u);
  EXPECT_EQ(namesOf(merged), (std::vector<std::string>{"A.JPG"}));
  list[1]->publish();
  cursor = mergeFatRecords(list, cursor, {false, false}, merged);
  EXPECT_EQ(cursor, 3u);
  EXPECT_EQ(namesOf(merged), (std::vector<std::string>{"A.JPG", "B.JPG", "C.JPG"}));
}

TEST(FileSystemMerge, UncertainRecordsAreHeldBackWithoutHoldingUpTheOthersAndListedAtTheEnd) {
  ArchiveFileVector list{record("A.JPG", RESCUE_KIND_FAT_CHAIN, true),
                         record("U.JPG", RESCUE_KIND_FAT_CONTIGUOUS, true),
                         record("X.JPG", RESCUE_KIND_FAT_ORPHAN_CHAIN, true, true),
                         record("B.MTS", RESCUE_KIND_FAT_CHAIN, true)};
  ArchiveFileVector merged;
  // With the first flag set a contiguous record is held back, whereas with both flags off it was
  // listed at once. The cursor still reaches 4, so U.JPG is out of reach of a resumed merge, and
  // only mergeHeldBackRecords, which gets the whole list, can add it.
  EXPECT_EQ(mergeFatRecords(list, 0, {true, false}, merged), 4u);
  EXPECT_EQ(namesOf(merged), (std::vector<std::string>{"A.JPG", "B.MTS"}));
  merged.push_back(record("CARVED.JPG", RESCUE_KIND_CARVED, true));
  mergeHeldBackRecords(list, false, noCarvedClusters, merged);
  // The excluded one (the AVCHD check found it on a stream) stays out.
  EXPECT_EQ(namesOf(merged), (std::vector<std::string>{"A.JPG", "B.MTS", "CARVED.JPG", "U.JPG"}));
}

TEST(FileSystemMerge, InOperatorModeAHeldBackRecordOnACarvedClusterIsDropped) {
  ArchiveFileVector list{record("ON.JPG", RESCUE_KIND_FAT_ORPHAN_CHAIN, true, false, {7, 8, 9}),
                         record("OFF.JPG", RESCUE_KIND_FAT_ORPHAN_CHAIN, true, false, {20, 21}),
                         record("NOCHAIN.JPG", RESCUE_KIND_FAT_CONTIGUOUS, true)};
  ArchiveFileVector merged;
  // Operator mode holds back orphan chains as well as contiguous records, so all three are passed
  // and none is listed.
  EXPECT_EQ(mergeFatRecords(list, 0, {false, true}, merged), 3u);
  EXPECT_TRUE(merged.empty());
  // Cluster 9 is also in {7, 8, 9}, so ON.JPG is dropped; {20, 21} shares nothing. The predicate
  // below dereferences its argument, so it relies on not being called for NOCHAIN.JPG, which has
  // no list.
  const ClusterList carved{9, 30};
  mergeHeldBackRecords(
      list, true, [&](const std::shared_ptr<ClusterList>& clusters) { return clustersOverlap(*clusters, carved); },
      merged);
  EXPECT_EQ(namesOf(merged), (std::vector<std::string>{"OFF.JPG", "NOCHAIN.JPG"}));
}

TEST(ReadyListMerge, StopsAtTheFirstRecordNotReadyAndResumesThere) {
  ArchiveFileVector list{record("1", RESCUE_KIND_CARVED, true), record("2", RESCUE_KIND_CARVED, false),
                         record("3", RESCUE_KIND_CARVED, true)};
  ArchiveFileVector merged;
  uint32_t cursor = mergeReadyRecords(list, 0, merged);
  EXPECT_EQ(cursor, 1u);
  list[1]->publish();
  // The list may grow between two calls, as the cursor is an index and not an iterator. A call
  // with the cursor at the end adds nothing.
  list.push_back(record("4", RESCUE_KIND_CARVED, true));
  cursor = mergeReadyRecords(list, cursor, merged);
  EXPECT_EQ(cursor, 4u);
  EXPECT_EQ(namesOf(merged), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(mergeReadyRecords(list, cursor, merged), 4u);
  EXPECT_EQ(merged.size(), 4u);
}

// A damaged allocation bitmap lets the carving scan the clusters of files the file system listed:
// a carved file that is a listed one over again (its size, from the first byte of its first
// clusters) is not listed twice; any other carved file is, whatever clusters it shares.
TEST(CarvedMerge, AFileAlreadyListedIsNotListedAgain) {
  // Changes the record it is given and returns the same one, so the calls can be nested in the
  // lists below.
  const auto sized = [](std::shared_ptr<ARCHIVE_FILE_INFO> item, uint64_t size, uint64_t sectorOffset = 0) {
    item->fileSize = size;
    item->sectorOffset = sectorOffset;
    return item;
  };
  ArchiveFileVector merged{sized(record("IMG_0001.JPG", RESCUE_KIND_EXFAT_FAT_BITMAP, true, false, {6, 7, 8, 9}), 9000),
                           sized(record("NOCHAIN.JPG", RESCUE_KIND_FAT_CONTIGUOUS, true), 500)};
  // Only SAME matches: 9000 bytes, offset 0, and {6, 7, 8} begins {6, 7, 8, 9}. INSIDE starts one
  // sector later, OTHER_CHAIN departs at its second cluster, and LONGER has five clusters against
  // four. NO_CLUSTERS has the 500 bytes of NOCHAIN.JPG, but equal size without clusters to compare
  // is not enough to drop it.
  ArchiveFileVector carved{
      sized(record("SAME", RESCUE_KIND_CARVED, true, false, {6, 7, 8}), 9000),
      sized(record("OTHER_SIZE", RESCUE_KIND_CARVED, true, false, {6, 7}), 7000),
      sized(record("INSIDE", RESCUE_KIND_CARVED, true, false, {6, 7, 8}), 9000, 1),
      sized(record("OTHER_CHAIN", RESCUE_KIND_CARVED, true, false, {6, 8, 9}), 9000),
      sized(record("LONGER", RESCUE_KIND_CARVED, true, false, {6, 7, 8, 9, 10}), 9000),
      sized(record("NO_CLUSTERS", RESCUE_KIND_CARVED, true), 500),
      sized(record("NOT_READY", RESCUE_KIND_CARVED, false, false, {6, 7, 8}), 9000)};
  // The cursor stops at index 6, the record not ready. Two listed files and five of the six carved
  // ones make seven.
  EXPECT_EQ(mergeCarvedRecords(carved, 0, merged), 6u);
  EXPECT_EQ(namesOf(merged), (std::vector<std::string>{"IMG_0001.JPG", "NOCHAIN.JPG", "OTHER_SIZE", "INSIDE",
                                                       "OTHER_CHAIN", "LONGER", "NO_CLUSTERS"}));
  EXPECT_TRUE(carved[0]->isExcluded()) << "the carving's own list no longer offers it";
  EXPECT_FALSE(carved[1]->isExcluded());
  carved[6]->publish();
  // The cursor moves to 7 although nothing is added: a repeated file is passed over, not waited
  // for.
  EXPECT_EQ(mergeCarvedRecords(carved, 6, merged), 7u);
  EXPECT_EQ(merged.size(), 7u) << "the one ready later is the listed file again";
}

TEST(ClusterOverlap, IsFoundWhateverTheOrderAndSizes) {
  // The second list is unsorted, so a comparison that expects ascending clusters in both could
  // miss the shared 4.
  EXPECT_TRUE(clustersOverlap({2, 3, 4}, {9, 4}));
  EXPECT_TRUE(clustersOverlap({100}, {5, 6, 7, 100}));
  EXPECT_FALSE(clustersOverlap({2, 3}, {4, 5}));
  EXPECT_FALSE(clustersOverlap({}, {1}));
}

// The extension has to end the path and include its dot, so a file named just MTS does not count.
// A null path answers false.
TEST(StreamFileExtension, IsDotMtsInAnyCase) {
  EXPECT_TRUE(hasStreamFileExtension("/home/me/00001.MTS"));
  EXPECT_TRUE(hasStreamFileExtension("c:\\out\\clip.mts"));
  EXPECT_FALSE(hasStreamFileExtension("/home/me/00001.MTS.bak"));
  EXPECT_FALSE(hasStreamFileExtension("/home/me/MTS"));
  EXPECT_FALSE(hasStreamFileExtension(nullptr));
}

}  // namespace
