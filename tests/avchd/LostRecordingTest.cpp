/*
 * Builds one card with a deleted recording, runs the file-system engine over it, hands the
 * engine's finds to the AVCHD facade and checks what both report. The constructor of LostRecording
 * lays out, deletes and analyses in a fixed order, and the tests share the one result through a
 * static pointer. The facade works on the same records that fileSystemFinds points to, which is
 * how the tests see its exclusions. Where a needed tool is absent nothing is built and the tests
 * are skipped.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "avchd/AvchdRescue.h"
#include "avchd/CSpaceBitmap.h"
#include "fatrescue/StdFATRescue.h"
#include "tests/avchd/AvchdTestCards.h"
#include "tests/fatrescue/EngineRun.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/RecordText.h"

using namespace avchdtest;
using testsupport::shellQuote;

namespace {

// A recording of three minutes, deleted from a FAT32 card on which mtools had laid it in three
// pieces out of order (the holes of three deleted files, from the middle one on, the last piece
// wrapping to the first). Then a fourth file is deleted elsewhere. The file-system engine lists the
// card, and the facade salvages the recording and checks the engine's finds against it.
struct LostRecording {
  // Members are destroyed in reverse order, so the facade goes first, then the opened card, and
  // the temporary folder and the card image outlive both.
  Fat32Card card{64};
  testsupport::TempDir work;
  std::vector<Fat32Card::Run> streamRuns;
  std::set<uint32_t> streamClusters;
  uint32_t deletedFileCluster = 0;
  std::string digestBefore;
  std::unique_ptr<fattest::OpenedCard> open;
  ArchiveFileVector fileSystemFinds;
  std::unique_ptr<AvchdRescue> facade;

  LostRecording() {
    // The 1 MiB files keep the 5 MiB holes apart. To land in three pieces the recording has to be
    // larger than two holes (10 MiB) and no larger than three (15 MiB).
    card.copyZeros("A.DAT", 1 << 20);
    card.copyZeros("HOLE1.DAT", 5 << 20);
    card.copyZeros("B.DAT", 1 << 20);
    card.copyZeros("HOLE2.DAT", 5 << 20);
    card.copyZeros("C.DAT", 1 << 20);
    card.copyZeros("HOLE3.DAT", 5 << 20);
    card.fill("FILL.DAT");
    // Runs are looked up by file name, so the position has to be taken before the file is removed.
    const uint64_t middleHole = card.sectorRuns("HOLE2.DAT").front().first;
    for (const char* hole : {"HOLE1.DAT", "HOLE2.DAT", "HOLE3.DAT"}) card.remove(hole);
    card.setNextFreeCluster(card.clusterOf(middleHole) - 1);  // mtools takes it for the last cluster it gave
    card.copyIn(fixtureStream(longRecording()), "LONG.MTS");
    streamRuns = card.sectorRuns("LONG.MTS");
    for (const Fat32Card::Run& run : streamRuns) {
      // A run is given in sectors, so the cluster of its last sector, first + count - 1, closes
      // the range; the loop below includes it.
      const uint32_t last = card.clusterOf(run.first + run.count - 1);
      for (uint32_t c = card.clusterOf(run.first); c <= last; ++c) streamClusters.insert(c);
    }
    card.remove("LONG.MTS");
    // B.DAT lay between the first two holes and is removed only after the recording was written,
    // so none of its clusters can have been reused.
    deletedFileCluster = card.clusterOf(card.sectorRuns("B.DAT").front().first);
    card.remove("B.DAT");
    // Taken after the last change to the card, so that a different digest at the end of a test
    // means the salvage wrote to it.
    digestBefore = testsupport::fileDigest(card.path());

    setenv("XDG_CACHE_HOME", work.file("cache").c_str(), 1);  // libbluray, beneath ffmpeg, keeps a cache
    open = std::make_unique<fattest::OpenedCard>(card.path());
    open->engine()->analyzeRescueLevel();
    fileSystemFinds = fattest::recordsOf(*open->engine());
    facade = std::make_unique<AvchdRescue>();
    facade->setArchiveFolder((work.path().string() + "/").c_str());
    facade->setArchiveFileInfo(0, 1);  // as with little free space: the stream stays on the card
    // The vector is copied but its elements are pointers to the same records, so an exclusion made
    // by the facade shows in fileSystemFinds as well.
    facade->setFatFileVector(std::make_shared<ArchiveFileVector>(fileSystemFinds));
    facade->analyzeStreamFile(std::make_shared<CSpaceBitmap>(card.sectors()));
  }

  std::shared_ptr<ARCHIVE_FILE_INFO> findStartingAt(uint32_t cluster) const {
    for (const auto& record : fileSystemFinds) {
      if (record->clusterList && !record->clusterList->empty() && record->clusterList->front() == cluster)
        return record;
    }
    return nullptr;
  }
};

class LostLongRecording : public testing::Test {
 protected:
  // Returning early leaves the pointer null, and SetUp then skips each test instead of letting it
  // fail on a missing tool.
  static void SetUpTestSuite() {
    for (const char* tool : {"ffmpeg", "ffprobe", "mcopy", "istat"}) {
      if (!testsupport::toolAvailable(tool)) return;
    }
    fixtureStream(longRecording());
    lost = new LostRecording;
  }
  static void TearDownTestSuite() {
    delete lost;
    lost = nullptr;
  }
  void SetUp() override {
    if (lost == nullptr) GTEST_SKIP() << "skipped: ffmpeg, mtools or The Sleuth Kit is not installed";
  }

  static LostRecording* lost;
};

LostRecording* LostLongRecording::lost = nullptr;

}  // namespace

TEST_F(LostLongRecording, IsSalvagedRestoredAndRebuiltIntoATitleThatPlays) {
  ASSERT_EQ(lost->streamRuns.size(), 3u);
  // The pieces are in file order, so the third run has the lowest sector of the card while the
  // find must still start at the first run.
  ASSERT_LT(lost->streamRuns[2].first, lost->streamRuns[0].first) << "the last piece lies first on the card";
  const auto streams = lost->facade->getArchiveFileVector();
  ASSERT_EQ(streams->size(), 1u);
  const ARCHIVE_FILE_INFO& found = *streams->front();
  EXPECT_EQ(found.rescueKind, RESCUE_KIND_AVCHD_STREAM);
  EXPECT_EQ(found.restoreType, RESTORE_FROM_AVCHD);
  EXPECT_EQ(found.startPosition, lost->streamRuns[0].first);

  const std::string& source = fixtureStream(longRecording());
  std::filesystem::create_directories(lost->work.path() / "saved");
  const std::string saved = lost->work.file("saved/LONG.MTS");
  lost->facade->restoreStreamFile(streams->front(), saved.c_str(), found.fileSize, 0);
  // Compared inside EXPECT_TRUE so that a mismatch does not print both recordings in full.
  EXPECT_TRUE(fileBytes(saved) == fileBytes(source)) << "the recording comes back byte for byte";

  const std::string tree = lost->work.file("tree");
  lost->facade->setRestoreFolderPath(tree);
  lost->facade->restoreAvchd({saved});
  unsigned long analysis = 0, done = 0, build = 0;
  lost->facade->getRestoreAvchdProgress(analysis, done, build);
  EXPECT_EQ(done, 1u);
  EXPECT_EQ(build, 100u);
  ZARN_ERR_DETAIL error;
  lost->facade->getErrDetail(error);
  EXPECT_EQ(error.errorCode, 0u);

  const std::string title = tree + "/PRIVATE/AVCHD";
  const std::string duration = testsupport::runOrFail("ffprobe -v error -playlist 0 -show_entries format=duration -of csv=p=0 " +
                                                      shellQuote("bluray:" + title));
  // A picture lasts 1001/30000 s, so 5400 of them would give 180.18 s; half a second of difference
  // is allowed.
  EXPECT_NEAR(std::stod(duration), longRecording().frames * 1001 / 30000.0, 0.5);
  EXPECT_EQ(pictureDigests("bluray:" + title, "-playlist 0"), pictureDigests(source)) << "the title shows every picture";
  EXPECT_EQ(testsupport::fileDigest(lost->card.path()), lost->digestBefore) << "the card was written";
}

TEST_F(LostLongRecording, UncertainFindsOnTheRecordingAreExcluded) {
  size_t onRecording = 0;
  for (const auto& record : lost->fileSystemFinds) {
    bool holdsRecording = false;
    if (record->clusterList) {
      for (const uint32_t cluster : *record->clusterList) holdsRecording = holdsRecording || lost->streamClusters.count(cluster) != 0;
    }
    // Both conditions are needed: a find of a certain kind stays listed even where it overlaps the
    // recording, and an uncertain one stays when it shares no cluster with it.
    const bool expected = holdsRecording && isUncertainRescueKind(record->rescueKind);
    EXPECT_EQ(record->isExcluded(), expected) << record->fileName;
    onRecording += expected ? 1 : 0;
  }
  // Keeps the loop above from passing merely because no find overlaps the recording.
  EXPECT_GE(onRecording, 2u) << "the deleted files whose holes the recording filled";
  const auto deletedFile = lost->findStartingAt(lost->deletedFileCluster);
  ASSERT_NE(deletedFile, nullptr);
  EXPECT_EQ(deletedFile->rescueKind, RESCUE_KIND_FAT_CONTIGUOUS);
  EXPECT_FALSE(deletedFile->isExcluded()) << "its clusters hold none of the recording";
}

// The sectors in which no fragment can begin or go on may leave the search: it lists the same.
TEST_F(LostLongRecording, SearchWithoutThePacketFreeSectorsListsTheSameStream) {
  // A second facade is given the same finds and settings, so the narrower bitmap is the only input
  // that differs from the shared run.
  AvchdRescue facade;
  facade.setArchiveFolder((lost->work.path().string() + "/").c_str());
  facade.setArchiveFileInfo(0, 1);
  facade.setFatFileVector(std::make_shared<ArchiveFileVector>(lost->fileSystemFinds));
  facade.analyzeStreamFile(withoutPacketFreeSectors(CSpaceBitmap(lost->card.sectors()), 512));
  EXPECT_EQ(testsupport::recordTexts(*facade.getArchiveFileVector()),
            testsupport::recordTexts(*lost->facade->getArchiveFileVector()));
}
