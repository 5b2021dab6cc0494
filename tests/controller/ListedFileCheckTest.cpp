// The plug-ins' check of the files the file-system analysis listed: confirmed in place, re-cut to
// another size, or handed to the plug-in that can write them; and the copy of the new records.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "tests/controller/CarvingFixtures.h"

namespace carvingtest {
namespace {

// Runs the engine over listed files whose first cluster begins with a probe header, then checks
// what became of the listed record and of any new one. Each test lays the header on the card,
// gives the engine the records and the cluster table, and runs it. The outcome shows in the same
// record objects, in the table's skip marks, in the plug-in's log and in the results. The header
// must be laid before the run, because the plug-in reads its answer from the card.
constexpr uint32_t kSpc = 8;
constexpr uint64_t kDataStart = 64;
// A cluster is 8 * 512 = 4096 bytes, so 10000 bytes need three clusters (12288 bytes), which
// matches the three entries of the listed chain.
constexpr uint64_t kListedSize = 10000;
const ClusterList kListedClusters{10, 11, 12};

struct CheckCase {
  const char* name;
  E_RESCUE_KIND listedKind;
  const char* listedName;
  int operatorMode;
  uint8_t probeFlags;
  // The size the header reports. Without kProbeRestoreByPlugin, a size equal to kListedSize
  // confirms the listed file and another size re-cuts it.
  uint64_t probeSize;
  // the listed record afterwards
  E_RESCUE_KIND kind;
  // In the cases below this is true only where a new record takes the listed one's place; a new
  // record may also stand beside a listed one that stays.
  bool excluded;
  const char* fileName;
  // the new record, when there is one
  bool added;
  E_RESCUE_KIND addedKind;
  const char* addedName;
  E_RESTORE_TYPE addedRestoreType;
};

inline void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class ListedFiles : public testing::Test {
 protected:
  // Cluster numbers start at 2, so a table of 60 entries covers 58 clusters: 64 + 58 * 8 = 528
  // sectors on the card, with cluster 10 at sector 64 + 8 * 8 = 128.
  ListedFiles()
      : card(std::make_shared<ProbeCard>(kDataStart + 58 * kSpc)), table(makeTable(60, kDataStart, kSpc)) {}

  // The long name is the same whatever the short one is, so a test can see that a new record takes
  // it over even when the plug-in names the file. The chain is a fresh copy, so a change to one
  // record's list cannot reach another's.
  std::shared_ptr<ARCHIVE_FILE_INFO> listed(E_RESCUE_KIND kind, const char* name) const {
    auto item = std::make_shared<ARCHIVE_FILE_INFO>();
    item->rescueKind = kind;
    std::strcpy(item->fileName, name);
    std::strcpy(item->longFileName, "Holiday photo.jpg");
    item->fileSize = kListedSize;
    item->clusterList = std::make_shared<ClusterList>(kListedClusters);
    return item;
  }

  // Does a complete run before it returns, and hands back the setup because the plug-in's log and
  // the results are read through it. A test that must act between construction and the run builds
  // its own setup instead.
  std::unique_ptr<CarvingSetup> check(const std::shared_ptr<ARCHIVE_FILE_INFO>& item, int operatorMode) {
    auto setup = std::make_unique<CarvingSetup>(card, std::vector<std::string>{"a_probe"});
    setup->engine().setFATTableInfo(table);
    setup->engine().setOperatorMode(operatorMode);
    // Operator mode passes 0 here, and the operator case below expects its re-cut file to stay on
    // its chain, where the same file without operator mode goes to the archive.
    setup->engine().setArchiveFileInfo(operatorMode ? 0 : 0x20000000, 1);
    // The vector holds the caller's own pointer, so what the run changes in the record can be read
    // from item afterwards.
    setup->engine().setFatFileVector(std::make_shared<ArchiveFileVector>(ArchiveFileVector{item}));
    setup->engine().run();
    return setup;
  }

  std::shared_ptr<ProbeCard> card;
  std::shared_ptr<FATTableInfo> table;
};

class ListedFileCheck : public ListedFiles, public testing::WithParamInterface<CheckCase> {};

TEST_P(ListedFileCheck, ChangesTheListedFileAndAddsWhatTheRuleSays) {
  const CheckCase& c = GetParam();
  layProbeFile(card->bytes, {.sector = table->convertClusterToLBA(10), .flags = c.probeFlags, .fileSize = c.probeSize});
  auto item = listed(c.listedKind, c.listedName);
  auto setup = check(item, c.operatorMode);

  const auto calls = setup->probe(0).calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_TRUE(calls[0].chain);
  EXPECT_EQ(calls[0].startLBA, table->convertClusterToLBA(10));
  // The log copied the list before the plug-in could edit it, so this is the chain as it was
  // offered.
  EXPECT_EQ(calls[0].clusters, kListedClusters);
  EXPECT_EQ(calls[0].lastSector, card->bytes.size() / kSectorSize - 1);  // the card's, as nothing else was set

  EXPECT_EQ(item->rescueKind, c.kind);
  EXPECT_EQ(item->isExcluded(), c.excluded);
  EXPECT_STREQ(item->fileName, c.fileName);
  EXPECT_EQ(*item->clusterList, kListedClusters);
  // Whatever the answer, the listed clusters are taken: the scan does not offer them again.
  for (uint32_t cluster : kListedClusters) EXPECT_TRUE(table->isSkipAnalyzeCluster(cluster));
  EXPECT_EQ(calls.size(), 1u);

  const auto records = setup->results();
  ASSERT_EQ(records.size(), c.added ? 1u : 0u);
  // The checks below read records[0], which exists only when a record was added.
  if (!c.added) return;
  const ARCHIVE_FILE_INFO& added = *records[0];
  EXPECT_TRUE(added.isReady());
  EXPECT_EQ(added.rescueKind, c.addedKind);
  EXPECT_STREQ(added.fileName, c.addedName);
  EXPECT_STREQ(added.longFileName, "Holiday photo.jpg");
  EXPECT_EQ(added.restoreType, c.addedRestoreType);
  EXPECT_EQ(added.fileSize, c.probeSize);
  EXPECT_EQ(*added.clusterList, kListedClusters);
  // Cluster 12 is the last of the chain: 9000 bytes exceed the 8192 of two clusters, so the third
  // must count as carved too.
  EXPECT_EQ(setup->engine().isIncludeCarvedCluster({12}), 1);
  if (added.restoreType == RESTORE_FROM_ARCHIVE_FILE) {
    EXPECT_EQ(setup->archiveBytes(added), chainBytes(card->bytes, *table, kListedClusters, 0, 0, c.probeSize));
  } else {
    // For a file left on its chain the start is the cluster number 10, not its sector 128.
    EXPECT_EQ(added.startPosition, 10u);
  }
  if (added.restoreType == RESTORE_SPECIAL_FILE_FORMAT) {
    EXPECT_EQ(added.restorePlugin, &setup->probe(0));
  }
}

constexpr uint8_t kPlugin = kProbeRestoreByPlugin;
// Differs from kListedSize but still needs three clusters (8192 < 9000 <= 12288), so a re-cut
// changes the size while the chain stays whole.
constexpr uint64_t kOther = 9000;
constexpr auto kArchive = RESTORE_FROM_ARCHIVE_FILE;
constexpr auto kChain = RESTORE_FROM_CLUSTER;

// Size 10000 confirms in place: the kind becomes its checked form and no record is added. Size
// 9000 adds a record, archived except in operator mode, and the listed one keeps its kind. Size
// 20000 exceeds the chain's 12288 bytes, so the new record stays on the card and the listed file
// remains. Where added is false, the empty values after it are not compared.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListedFileCheck,
    testing::Values(
        CheckCase{"ConfirmedKeepsItsName", RESCUE_KIND_EXFAT_BITMAP, "PHOTO.JPG", 0, 0, kListedSize,
                  RESCUE_KIND_EXFAT_BITMAP_CHECKED, false, "PHOTO.JPG", false, {}, "", {}},
        CheckCase{"ConfirmedOrphanIsNamedByThePlugin", RESCUE_KIND_FAT_ORPHAN_CHAIN, "ORPHAN.DAT", 0, 0, kListedSize,
                  RESCUE_KIND_FAT_FORMAT_CHECKED, false, ".PRA", false, {}, "", {}},
        CheckCase{"ConfirmedWithoutANameIsNamedByThePlugin", RESCUE_KIND_FAT_CONTIGUOUS, "", 0, 0, kListedSize,
                  RESCUE_KIND_FAT_FORMAT_CHECKED, false, ".PRA", false, {}, "", {}},
        CheckCase{"AnAnswerOfTwoCountsHere", RESCUE_KIND_EXFAT_FAT, "PHOTO.JPG", 0, kProbeAnswerTwo, kListedSize,
                  RESCUE_KIND_EXFAT_FAT_CHECKED, false, "PHOTO.JPG", false, {}, "", {}},
        CheckCase{"RecutStaysListedBesideACarvedFile", RESCUE_KIND_FAT_CONTIGUOUS, "PHOTO.JPG", 0, 0, kOther,
                  RESCUE_KIND_FAT_CONTIGUOUS, false, "PHOTO.JPG", true, RESCUE_KIND_CARVED, ".PRA", kArchive},
        CheckCase{"RecutInOperatorModeReplacesTheListedFile", RESCUE_KIND_FAT_CONTIGUOUS, "PHOTO.JPG", 1, 0, kOther,
                  RESCUE_KIND_FAT_CONTIGUOUS, true, "PHOTO.JPG", true, RESCUE_KIND_FAT_FORMAT_CHECKED, "PHOTO.JPG",
                  kChain},
        CheckCase{"RecutOrphan", RESCUE_KIND_FAT_ORPHAN_CHAIN, "ORPHAN.DAT", 0, 0, kOther,
                  RESCUE_KIND_FAT_ORPHAN_CHAIN, true, "ORPHAN.DAT", true, RESCUE_KIND_FAT_FORMAT_CHECKED, ".PRA",
                  kArchive},
        CheckCase{"RecutExFatChainKeepsTheName", RESCUE_KIND_EXFAT_FAT, "PHOTO.JPG", 0, 0, kOther,
                  RESCUE_KIND_EXFAT_FAT, true, "PHOTO.JPG", true, RESCUE_KIND_EXFAT_FAT_CHECKED, "PHOTO.JPG", kArchive},
        CheckCase{"RecutExFatOrphanIsNamedByThePlugin", RESCUE_KIND_EXFAT_ORPHAN_BITMAP, "ORPHAN.DAT", 0, 0, kOther,
                  RESCUE_KIND_EXFAT_ORPHAN_BITMAP, true, "ORPHAN.DAT", true, RESCUE_KIND_EXFAT_ORPHAN_BITMAP_CHECKED,
                  ".PRA", kArchive},
        CheckCase{"RecutBeyondItsChainStaysOnTheCard", RESCUE_KIND_FAT_CONTIGUOUS, "PHOTO.JPG", 0, 0, 20000,
                  RESCUE_KIND_FAT_CONTIGUOUS, false, "PHOTO.JPG", true, RESCUE_KIND_CARVED, ".PRA", kChain},
        CheckCase{"WrittenByThePluginReplacesTheListedFile", RESCUE_KIND_FAT_CONTIGUOUS, "PHOTO.JPG", 0, kPlugin,
                  kListedSize, RESCUE_KIND_FAT_CONTIGUOUS, true, "PHOTO.JPG", true, RESCUE_KIND_PLUGIN_RESTORE,
                  "PHOTO.JPG", RESTORE_SPECIAL_FILE_FORMAT}),
    CaseName());

// Both files are re-cut to 9000 bytes and get new records, but the cancel comes while the first is
// being copied. That copy still completes; the second record stays unready, on its chain, and its
// clusters do not count as carved.
TEST_F(ListedFiles, ACancelDuringTheArchiveCopyLeavesTheRestOfTheCheckedFilesUnready) {
  const ClusterList second{20, 21, 22};
  layProbeFile(card->bytes, {.sector = table->convertClusterToLBA(10), .fileSize = 9000});
  layProbeFile(card->bytes, {.sector = table->convertClusterToLBA(20), .fileSize = 9000});
  auto first = listed(RESCUE_KIND_FAT_CONTIGUOUS, "FIRST.JPG");
  auto other = listed(RESCUE_KIND_FAT_CONTIGUOUS, "SECOND.JPG");
  other->clusterList = std::make_shared<ClusterList>(second);
  auto setup = std::make_unique<CarvingSetup>(card, std::vector<std::string>{"a_probe"});
  card->beforeRead = [&](const ReadCall& read) {
    // The plug-in reads its header as a single sector, so asking for more than one keeps the
    // cancel from firing during the analysis and leaves it to the copy.
    if (read.firstSector == table->convertClusterToLBA(10) && read.sectors > 1) setup->engine().setCancel(1);
  };
  setup->engine().setFATTableInfo(table);
  setup->engine().setFatFileVector(std::make_shared<ArchiveFileVector>(ArchiveFileVector{first, other}));
  setup->engine().run();
  const auto records = setup->results();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(records[0]->isReady());
  EXPECT_EQ(records[0]->restoreType, RESTORE_FROM_ARCHIVE_FILE);
  EXPECT_FALSE(records[1]->isReady());
  EXPECT_EQ(records[1]->restoreType, RESTORE_FROM_CLUSTER);
  EXPECT_EQ(setup->engine().isIncludeCarvedCluster(second), 0);
}

// The plug-in drops the last cluster from the list it receives. If that were the record's own
// list, the listed chain would shrink to 10, 11 as well. The reported 5904 bytes fit the two
// clusters that remain.
TEST_F(ListedFiles, APluginThatChangesTheChainItIsGivenLeavesTheListedChainAlone) {
  layProbeFile(card->bytes,
               {.sector = table->convertClusterToLBA(10), .flags = kProbeEditsChain, .fileSize = kListedSize - 4096});
  auto item = listed(RESCUE_KIND_FAT_CONTIGUOUS, "PHOTO.JPG");
  auto setup = check(item, 0);
  EXPECT_EQ(*item->clusterList, kListedClusters);
  const auto records = setup->results();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(*records[0]->clusterList, (ClusterList{10, 11}));
}

// The first file leaves a valid probe header as the last thing read. Cluster 150 would begin at
// sector 64 + 148 * 8 = 1248, past the card's 528 sectors, so a buffer left as it was would make
// the lost file look like a match.
TEST_F(ListedFiles, AListedFileBeyondTheCardIsNotJudgedByWhatTheBufferHeldBefore) {
  table = makeTable(200, kDataStart, kSpc);  // the table reaches beyond the card
  layProbeFile(card->bytes, {.sector = table->convertClusterToLBA(10), .fileSize = kListedSize});
  auto first = listed(RESCUE_KIND_FAT_CONTIGUOUS, "FIRST.JPG");
  auto lost = listed(RESCUE_KIND_FAT_CONTIGUOUS, "LOST.JPG");
  lost->clusterList = std::make_shared<ClusterList>(ClusterList{150, 151});
  auto setup = std::make_unique<CarvingSetup>(card, std::vector<std::string>{"a_probe"});
  setup->engine().setFATTableInfo(table);
  setup->engine().setFatFileVector(std::make_shared<ArchiveFileVector>(ArchiveFileVector{first, lost}));
  setup->engine().run();
  // The one call is for the first file; a second would mean the old header had been taken for the
  // lost file's.
  EXPECT_EQ(setup->probe(0).calls().size(), 1u);
  EXPECT_EQ(first->rescueKind, RESCUE_KIND_FAT_FORMAT_CHECKED);
  EXPECT_EQ(lost->rescueKind, RESCUE_KIND_FAT_CONTIGUOUS);
}

TEST_F(ListedFiles, LiveEntriesAndLoneBitmapClustersAreNotOffered) {
  // The size differs from the listed 10000, so a check made by mistake would show as a new record.
  layProbeFile(card->bytes, {.sector = table->convertClusterToLBA(10), .fileSize = 9000});
  for (const E_RESCUE_KIND kind :
       {RESCUE_KIND_FAT_CHAIN, RESCUE_KIND_EXFAT_FAT_BITMAP, RESCUE_KIND_EXFAT_BITMAP_CLUSTER}) {
    auto item = listed(kind, "PHOTO.JPG");
    // The listed clusters stay taken, as the file system says, so the scan does not find the file.
    for (uint32_t cluster : kListedClusters) table->SetFATSkipTable(cluster, 1);
    auto setup = check(item, 0);
    EXPECT_TRUE(setup->probe(0).calls().empty()) << kind;
    EXPECT_EQ(item->rescueKind, kind);
    EXPECT_FALSE(item->isExcluded());
    EXPECT_TRUE(setup->results().empty());
  }
}

}  // namespace
}  // namespace carvingtest
