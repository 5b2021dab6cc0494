// The FAT12/16/32 engine on cards made by mkfs.fat and mtools, intact and damaged, checked against
// The Sleuth Kit's reading of the same (or the intact) card.
//
// Known differences, which the listing format absorbs: The Sleuth Kit shows a deleted short name with
// '_' where the engine shows 'E', and applies the entry's lower-case flags to short names; files of
// size 0 are not listed by the engine (the listing leaves them out on both sides).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "common/QzException.h"
#include "common/SectorRunObserver.h"
#include "fatrescue/BootRecords.h"
#include "fatrescue/FATTableInfo.h"
#include "fatrescue/StdFATRescue.h"
#include "tests/fatrescue/CardChecks.h"
#include "tests/fatrescue/CardTree.h"
#include "tests/fatrescue/EngineRun.h"
#include "tests/fatrescue/Listing.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "platform/ErrorCodes.h"
#include "tests/support/TempDir.h"

using namespace fattest;

namespace {

constexpr uint64_t MiB = 1ull << 20;

struct VolumeCase {
  std::string name;
  FormatOptions format;
};

void PrintTo(const VolumeCase& c, std::ostream* out) { *out << c.name; }

class IntactCard : public CardTest<testing::TestWithParam<VolumeCase>> {};

}  // namespace

TEST_P(IntactCard, ListsWhatTheSleuthKitReads) {
  FatImage card(m_dir.file("card.img"), GetParam().format);
  fillCardTree(card);
  const EngineRun run = analyzeUnchanged(card.path());
  EXPECT_EQ(run.level, RESCUE_LEVEL_FAT_VALID_ENTRIES);
  EXPECT_EQ(engineListing(run), sleuthKitListing(card));
  expectContents(run, card.path(), sleuthKitContents(card));

  const auto fragmented = run.named("FRAG.JPG");
  ASSERT_TRUE(fragmented);
  EXPECT_EQ(fragmented->rescueKind, RESCUE_KIND_FAT_CHAIN);
  EXPECT_EQ(*fragmented->clusterList, card.clustersOf(kFragmentedFile));
  EXPECT_NE(fragmented->clusterList->back(), fragmented->clusterList->front() + 2) << "the file is not fragmented";
  // Live files along their chains enter the skip table; deleted ones, listed as consecutive
  // clusters, are left to the carving.
  const auto table = run.engine->getSkipFATTableInfo();
  EXPECT_EQ(table->isSkipAnalyzeCluster(*fragmented->clusterList), 1);
  const auto deleted = run.named("Deleted long name.jpg");
  ASSERT_TRUE(deleted);
  EXPECT_EQ(deleted->rescueKind, RESCUE_KIND_FAT_CONTIGUOUS);
  EXPECT_EQ(table->isSkipAnalyzeCluster(deleted->clusterList->front()), 0);
  EXPECT_EQ(run.engine->getRescueProgress(), 100u);

}

INSTANTIATE_TEST_SUITE_P(
    Volumes, IntactCard,
    testing::Values(
        // 333 clusters: FAT copies of one sector each
        VolumeCase{"Fat12OneSectorFATs", {.imageBytes = 374 * 512, .fatBits = 12, .sectorsPerCluster = 1}},
        VolumeCase{"Fat16At249", {.imageBytes = 40 * MiB, .partitionStart = 249, .partitionType = 0x06, .fatBits = 16}},
        // A valid FAT16 boot sector decides the FAT width, whatever the partition type says.
        VolumeCase{"Fat16UnderTypeE", {.imageBytes = 40 * MiB, .partitionStart = 2048, .partitionType = 0x0E, .fatBits = 16}},
        VolumeCase{"Fat16UnderFat32Type", {.imageBytes = 40 * MiB, .partitionStart = 2048, .partitionType = 0x0C, .fatBits = 16}},
        VolumeCase{"Fat32", {.imageBytes = 40 * MiB, .fatBits = 32, .sectorsPerCluster = 1}}));

namespace {

using Card = CardTest<>;

}  // namespace

// With 2048-byte sectors the 512 entries of a FAT16 root fill 8 sectors; what follows them is file
// data, and a file that holds the bytes of a directory entry lists no file of its own.
TEST_F(Card, RootDirectoryEndsWhereItsEntriesEnd) {
  constexpr uint32_t kSectorSize = 2048;
  FatImage card(m_dir.file("card.img"), {.imageBytes = 24 * MiB, .fatBits = 16, .sectorsPerCluster = 1,
                                         .bytesPerSector = kSectorSize});
  ASSERT_EQ(card.layout().rootEntries * 32 / kSectorSize, 8u);
  card.copyIn("PHOTO.JPG", 5000);
  const std::string ghostName = "GHOST   JPG";
  std::vector<uint8_t> entry(ghostName.begin(), ghostName.end());
  entry.resize(32, 0);
  entry[11] = 0x20;
  entry[26] = 200;  // a free cluster
  entry[28] = 100;  // bytes
  card.copyIn("ENTRY.BIN", 32);
  card.patch(card.layout().clusterOffset(card.clustersOf("ENTRY.BIN").front()), entry);
  ASSERT_LT(card.layout().clusterOffset(card.clustersOf("ENTRY.BIN").front()),
            card.layout().rootDirectoryOffset() + 32ull * kSectorSize);
  const EngineRun run = analyzeUnchanged(card.path(), kSectorSize);
  EXPECT_EQ(run.level, RESCUE_LEVEL_FAT_VALID_ENTRIES);
  EXPECT_TRUE(run.named("PHOTO.JPG"));
  EXPECT_FALSE(run.named("GHOST.JPG"));
}

// After the analysis the archive pass copies every listed file into the work archive and
// publishes its record.
TEST_F(Card, ArchivePassCopiesTheListedFiles) {
  FatImage card(m_dir.file("card.img"), {.imageBytes = 24 * MiB, .partitionStart = 2048, .partitionType = 0x06,
                                         .fatBits = 16, .sectorsPerCluster = 4});
  fillCardTree(card, {.fragmented = true, .deletions = false});
  const OpenedCard opened(card.path());
  StdFATRescue& engine = *opened.engine();
  ASSERT_EQ(engine.analyzeRescueLevel(), RESCUE_LEVEL_FAT_VALID_ENTRIES);
  engine.setTempFolder((m_dir.path().string() + "/").c_str());
  engine.setArchiveFileInfo(0x20000000, 1);
  EXPECT_EQ(engine.run(RUN_MODE_ARCHIVE), RESCUE_LEVEL_FAT_VALID_ENTRIES);
  const ArchiveFileVector records = recordsOf(engine);
  ASSERT_EQ(records.size(), 5u);
  for (const auto& record : records) {
    const std::string name = record->longFileName[0] ? record->longFileName : record->fileName;
    EXPECT_TRUE(record->isReady()) << name;
    ASSERT_EQ(record->restoreType, RESTORE_FROM_ARCHIVE_FILE) << name;
    EXPECT_EQ(testsupport::readBytes(m_dir.file(record->archiveFileName), record->startPosition, record->fileSize),
              fileContent("DCIM/100CANON/" + name, record->fileSize))
        << name;
  }
}

// The data-area scan shows an observer each run it reads, as the card holds it: every cluster of the
// listed files, no sector twice and none before the data area.
TEST_F(Card, DataAreaScanShowsItsObserverTheRunsItReads) {
  FatImage card(m_dir.file("card.img"), {.imageBytes = 24 * MiB, .partitionStart = 2048, .partitionType = 0x06,
                                         .fatBits = 16, .sectorsPerCluster = 4});
  fillCardTree(card);
  struct Runs final : SectorRunObserver {
    std::vector<uint8_t> image;
    std::vector<int> readsOfSector;
    int differing = 0;
    void sectorsRead(uint64_t first, uint32_t count, uint32_t bytesPerSector, const unsigned char* bytes) override {
      for (uint64_t s = first; s < first + count; ++s) ++readsOfSector.at(s);
      if (!std::equal(bytes, bytes + uint64_t{count} * bytesPerSector, image.begin() + first * 512)) ++differing;
    }
  };
  auto runs = std::make_shared<Runs>();
  runs->image = testsupport::readBytes(card.path(), 0, 24 * MiB);
  runs->readsOfSector.assign(24 * MiB / 512, 0);
  const OpenedCard opened(card.path());
  opened.engine()->setSectorRunObserver(runs);
  ASSERT_EQ(opened.engine()->analyzeRescueLevel(), RESCUE_LEVEL_FAT_VALID_ENTRIES);

  EXPECT_EQ(runs->differing, 0);
  EXPECT_EQ(*std::max_element(runs->readsOfSector.begin(), runs->readsOfSector.end()), 1);
  const uint64_t dataStart = opened.engine()->convertClusterToLBA(2);
  EXPECT_EQ(std::count(runs->readsOfSector.begin(), runs->readsOfSector.begin() + dataStart, 1), 0);
  const ArchiveFileVector records = recordsOf(*opened.engine());
  ASSERT_FALSE(records.empty());
  for (const auto& record : records) {
    for (const uint32_t cluster : *record->clusterList) {
      const uint64_t first = opened.engine()->convertClusterToLBA(cluster);
      for (uint64_t s = first; s < first + 4; ++s) EXPECT_EQ(runs->readsOfSector[s], 1) << record->fileName << " " << s;
    }
  }
}

TEST(StdFATRescue, FreshEngineAnswersZeroAndEmpty) {
  StdFATRescue engine(std::make_shared<MBRData>(), std::make_shared<PBRData>());
  EXPECT_EQ(engine.getRescueLevel(), RESCUE_LEVEL_NONE);
  EXPECT_EQ(engine.getAvailableLastSector(), 0u);
  EXPECT_EQ(engine.getAvailableLastCluster(), 0u);
  EXPECT_EQ(engine.getRescueProgress(), 0u);
  EXPECT_FALSE(engine.getArchiveFileVector());
  EXPECT_FALSE(engine.getSkipFATTableInfo());
  EXPECT_EQ(engine.convertClusterToLBA(2), 0u);
  ZARN_ERR_DETAIL detail{};
  detail.errorCode = 99;
  engine.getErrDetail(detail);
  EXPECT_EQ(detail.errorCode, 0u);
  engine.setErrDetail(QzIOException(ERROR_NOT_READY, "StdFATRescue.cpp", 1133));
  engine.getErrDetail(detail);
  EXPECT_EQ(detail.errorCode, ERROR_NOT_READY);
  EXPECT_EQ(detail.lineNo, 1133u);
  EXPECT_STREQ(detail.fileName, "StdFATRescue.cpp");
}

// A card that goes away during the walk ends the analysis with its code; the level stays what the
// FAT copies gave. A defective root sector reads as zeros: the tree shows no file, and the scan
// finds the directories again.
TEST_F(Card, ReadFailuresOfTheWalk) {
  FatImage card(m_dir.file("card.img"), {.imageBytes = 24 * MiB, .partitionStart = 2048, .partitionType = 0x06,
                                         .fatBits = 16, .sectorsPerCluster = 4});
  fillCardTree(card);
  const uint64_t rootSector = card.layout().rootDirectoryOffset() / 512;
  {
    const OpenedCard gone(card.path(), 0, {{rootSector, rootSector, ERROR_NOT_READY}});
    try {
      gone.engine()->analyzeRescueLevel();
      ADD_FAILURE() << "no exception";
    } catch (const QzIOException& error) {
      EXPECT_EQ(error.getErrorCode(), ERROR_NOT_READY);
    }
    EXPECT_EQ(gone.engine()->getRescueLevel(), RESCUE_LEVEL_FAT_VALID);
    EXPECT_LT(gone.engine()->getRescueProgress(), 100u);
  }
  const OpenedCard defective(card.path(), 0, {{rootSector, rootSector, ERROR_INVALID_DATA}});
  EXPECT_EQ(defective.engine()->analyzeRescueLevel(), RESCUE_LEVEL_FAT_VALID);
  const ArchiveFileVector records = recordsOf(*defective.engine());
  EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                          [](const auto& record) { return std::string(record->fileName) == "IMG_0001.JPG"; }));
}
