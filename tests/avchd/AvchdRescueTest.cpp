/*
 * Exercises AvchdRescue as a caller meets it: listing the streams on a card image, excluding
 * uncertain file finds that overlap them, restoring a stream, and rebuilding a folder tree from
 * clips. The card tests hand over file records and settings first, then call analyzeStreamFile,
 * which builds the list and marks the records. Many tests also follow the stored error: a failure
 * is thrown and kept in the facade, and a later successful call of the same sort clears it. The
 * sector stream is a singleton, so the open drive and the cluster geometry are shared state
 * outside the facade.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <new>

#include "avchd/AvchdRescue.h"
#include "avchd/CSpaceBitmap.h"
#include "avchd/DatabaseCreate.h"
#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "platform/ErrorCodes.h"
#include "tests/avchd/AvchdTestCards.h"
#include "tests/avchd/ByteView.h"
#include "tests/avchd/SourcePackets.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/RecordText.h"

using namespace avchdtest;

namespace {

// Makes a record as a file system scan would hand it over. It is published last, when its kind,
// restore type and clusters are set.
std::shared_ptr<ARCHIVE_FILE_INFO> find(E_RESCUE_KIND kind, ClusterList clusters) {
  auto record = std::make_shared<ARCHIVE_FILE_INFO>();
  record->rescueKind = kind;
  record->restoreType = RESTORE_FROM_CLUSTER;
  record->clusterList = std::make_shared<ClusterList>(std::move(clusters));
  record->publish();
  return record;
}

ZARN_ERR_DETAIL errorOf(const AvchdRescue& facade) {
  ZARN_ERR_DETAIL detail;
  facade.getErrDetail(detail);
  return detail;
}

// The stored detail must match the thrown exception in code, line, file name and message, so that
// a caller can read either one.
void expectRecorded(const AvchdRescue& facade, const QzIOException& error) {
  const ZARN_ERR_DETAIL detail = errorOf(facade);
  EXPECT_EQ(detail.errorCode, error.getErrorCode());
  EXPECT_EQ(detail.lineNo, error.getErrorLineNo());
  EXPECT_STREQ(detail.fileName, error.getErrorFileName());
  EXPECT_STREQ(detail.message, error.toString());
}

// One recording on a plain card at sector 2048, behind a file system whose clusters of 8 sectors
// begin at sector 1: cluster 257 holds sectors 2041 to 2048 and so the stream's first sector.
class StreamOnACard : public testing::Test {
 protected:
  static constexpr uint64_t kAt = 2048;
  // Clusters are numbered from 2, so cluster n begins at sector 1 + (n - 2) * 8. For 257 that is
  // 2041, and its eighth and last sector is 2048: the overlap with the stream is a single sector.
  static constexpr uint32_t kFirstSharedCluster = 257;

  void SetUp() override {
    if (!testsupport::toolAvailable("ffmpeg")) GTEST_SKIP() << "skipped: ffmpeg is not installed";
    source = &fixtureStream(firstRecording());
    size = fileBytes(*source).size();
    card.put(*source, 0, size, kAt);
    open = std::make_unique<OpenCard>(card.path());
    // The geometry belongs to the singleton, not to the facade, so it is set again for each test;
    // one test below changes it to 0.
    QzSectorStream::GetInstance()->setClusterHeapOffset(1);
    QzSectorStream::GetInstance()->setNumberOfSectorsPerCluster(8);
    facade = std::make_unique<AvchdRescue>();
    facade->setArchiveFolder((work.path().string() + "/").c_str());
  }

  std::shared_ptr<CSpaceBitmap> wholeCard() const { return std::make_shared<CSpaceBitmap>(card.sectors()); }
  // The cluster that holds the sector.
  static uint32_t clusterOf(uint64_t sector) { return static_cast<uint32_t>((sector - 1) / 8 + 2); }
  // A partly filled last sector counts: 6144 bytes end at sector 2059, and 6145 bytes at 2060.
  uint64_t lastStreamSector() const { return kAt + (size + 511) / 512 - 1; }

  const std::string* source = nullptr;
  uint64_t size = 0;
  CardImage card{60000};
  testsupport::TempDir work;
  // Declared after the card and before the facade: on destruction the facade goes first, then the
  // drive is closed, and the image is removed last.
  std::unique_ptr<OpenCard> open;
  std::unique_ptr<AvchdRescue> facade;
};

}  // namespace

TEST_F(StreamOnACard, UncertainFindsOnTheStreamAreExcluded) {
  struct Case {
    const char* what;
    std::shared_ptr<ARCHIVE_FILE_INFO> record;
    bool excluded;
  };
  const uint32_t shared = kFirstSharedCluster;
  // The first cluster that holds nothing of the stream, so after - 1 is the last one that does.
  const uint32_t after = clusterOf(lastStreamSector()) + 1;
  // Overlap alone does not exclude a record; its kind must be an uncertain one too, which is why
  // the same clusters appear with both outcomes. The last case guards the width of the arithmetic:
  // 2^29 clusters of 8 sectors are 2^32 sectors, so a sector number cut to 32 bits would land on
  // 2041 again and exclude the record wrongly. Clusters 0 and 1 would wrap in the same way if 2
  // were subtracted unchecked.
  const Case cases[] = {
      {"an orphan chain whose third cluster holds the stream's first sector", find(RESCUE_KIND_FAT_ORPHAN_CHAIN, {100, shared - 1, shared}), true},
      {"an exFAT orphan inside the stream", find(RESCUE_KIND_EXFAT_ORPHAN, {shared + 40}), true},
      {"a guess that holds the stream's last sector", find(RESCUE_KIND_FAT_CONTIGUOUS, {after - 1, after}), true},
      {"the same clusters along an intact chain", find(RESCUE_KIND_FAT_CHAIN, {100, shared - 1, shared}), false},
      {"the same clusters confirmed on exFAT", find(RESCUE_KIND_EXFAT_FAT_BITMAP, {shared}), false},
      {"a stream", find(RESCUE_KIND_AVCHD_STREAM, {shared}), false},
      {"clusters just before and after the stream", find(RESCUE_KIND_FAT_CONTIGUOUS_SCAN, {shared - 2, shared - 1, after}), false},
      {"no clusters", find(RESCUE_KIND_EXFAT_BITMAP, {}), false},
      {"clusters beyond the card's end", find(RESCUE_KIND_EXFAT_FAT, {clusterOf(card.sectors()) + 1, 0x0FFFFFFF}), false},
      {"cluster numbers that name no cluster", find(RESCUE_KIND_EXFAT_CONTIGUOUS, {0, 1}), false},
      {"a cluster at 2^32 sectors past the shared one", find(RESCUE_KIND_EXFAT_ORPHAN_BITMAP, {shared + (1u << 29)}), false},
  };
  auto files = std::make_shared<ArchiveFileVector>();
  for (const Case& c : cases) files->push_back(c.record);
  // A null entry among the records has to be passed over.
  files->push_back(nullptr);
  facade->setFatFileVector(files);
  facade->analyzeStreamFile(wholeCard());
  ASSERT_EQ(facade->getArchiveFileVector()->size(), 1u);
  for (const Case& c : cases) EXPECT_EQ(c.record->isExcluded(), c.excluded) << c.what;
}

// The sectors in which no fragment can begin or go on may leave the search: it lists the same.
TEST_F(StreamOnACard, SearchWithoutThePacketFreeSectorsListsTheSameStreams) {
  facade->analyzeStreamFile(wholeCard());
  const auto everySector = testsupport::recordTexts(*facade->getArchiveFileVector());
  // Without this, two empty listings would compare equal and the test would prove nothing.
  ASSERT_EQ(everySector.size(), 1u);
  const auto candidates = withoutPacketFreeSectors(*wholeCard(), 512);
  EXPECT_FALSE(candidates->test(0)) << "a sector of zeros stayed";
  EXPECT_TRUE(candidates->test(kAt)) << "the stream's first sector left";
  facade->analyzeStreamFile(candidates);
  EXPECT_EQ(testsupport::recordTexts(*facade->getArchiveFileVector()), everySector);
}

TEST_F(StreamOnACard, WithoutClusterGeometryNothingIsExcluded) {
  // Replaces the 8 from SetUp. With no cluster size a cluster cannot be placed on the card, so the
  // overlapping orphan stays while the stream is still listed.
  QzSectorStream::GetInstance()->setNumberOfSectorsPerCluster(0);
  const auto orphan = find(RESCUE_KIND_FAT_ORPHAN_CHAIN, {kFirstSharedCluster});
  facade->setFatFileVector(std::make_shared<ArchiveFileVector>(ArchiveFileVector{orphan}));
  facade->analyzeStreamFile(wholeCard());
  EXPECT_EQ(facade->getArchiveFileVector()->size(), 1u);
  EXPECT_FALSE(orphan->isExcluded());
}

TEST_F(StreamOnACard, CancelledSearchKeepsTheListAndChecksNothing) {
  const auto orphan = find(RESCUE_KIND_FAT_ORPHAN_CHAIN, {kFirstSharedCluster});
  facade->setFatFileVector(std::make_shared<ArchiveFileVector>(ArchiveFileVector{orphan}));
  facade->setCancel(1);
  facade->analyzeStreamFile(wholeCard());
  // There was no earlier listing to keep, hence null and not an empty vector.
  EXPECT_EQ(facade->getArchiveFileVector(), nullptr);
  EXPECT_FALSE(orphan->isExcluded());

  facade->setCancel(0);
  facade->analyzeStreamFile(wholeCard());
  const auto listed = facade->getArchiveFileVector();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_TRUE(orphan->isExcluded());
  EXPECT_EQ(listed->front()->avchdRescue, facade.get());
  // This time a listing exists, and the cancelled run must leave it in place.
  facade->setCancel(1);
  facade->analyzeStreamFile(wholeCard());
  ASSERT_EQ(facade->getArchiveFileVector()->size(), 1u);
  // Compares the record pointers, not their contents.
  EXPECT_EQ(facade->getArchiveFileVector()->front(), listed->front());
  EXPECT_EQ(errorOf(*facade).errorCode, 0u);
}

TEST_F(StreamOnACard, ArchiveFailureIsStoredAndPassedOnUntilTheNextAnalysis) {
  facade->setArchiveFolder((work.path().string() + "/missing/").c_str());
  try {
    facade->analyzeStreamFile(wholeCard());
    FAIL() << "listed without an archive";
  } catch (const QzIOException& error) {
    EXPECT_TRUE(error.getErrorCode() == ERROR_PATH_NOT_FOUND || error.getErrorCode() == ERROR_FILE_NOT_FOUND);
    // The line and file name are part of what the exception reports, so they are pinned here; 119
    // also identifies this failure after the restore below.
    EXPECT_EQ(error.getErrorLineNo(), 119u);
    EXPECT_STREQ(error.getErrorFileName(), "SalCmdAvc.cpp");
    expectRecorded(*facade, error);
  }
  // The analysis' failure waits for the controller: a stream restore leaves it alone.
  EXPECT_THROW(facade->restoreStreamFile(find(RESCUE_KIND_AVCHD_STREAM, {}), work.file("x.MTS").c_str(), 6144, 0),
               QzIOException);
  // Still the archive failure's line: the restore threw its own exception without replacing the
  // stored one.
  EXPECT_EQ(errorOf(*facade).lineNo, 119u);

  facade->setArchiveFolder((work.path().string() + "/").c_str());
  facade->analyzeStreamFile(wholeCard());
  EXPECT_EQ(errorOf(*facade).errorCode, 0u);
  // Outside operator mode a listed stream is restored from its archive file; the next test gets
  // RESTORE_FROM_AVCHD in operator mode.
  EXPECT_EQ(facade->getArchiveFileVector()->front()->restoreType, RESTORE_FROM_ARCHIVE_FILE);
}

TEST_F(StreamOnACard, StreamIsRestoredFromTheCardAndAFailedRestoreIsStoredUntilTheNext) {
  EXPECT_EQ(facade->getRestoreFileProgress(), 0u);
  // Set before the analysis, because the listing fixes the record's restore type and whether an
  // archive is written.
  facade->setOperatorMode(1);
  facade->analyzeStreamFile(wholeCard());
  EXPECT_FALSE(std::filesystem::exists(work.file("AVCHD0001.BIN"))) << "operator mode makes no archive";
  const auto record = facade->getArchiveFileVector()->at(0);
  ASSERT_EQ(record->restoreType, RESTORE_FROM_AVCHD);

  const auto unknown = find(RESCUE_KIND_AVCHD_STREAM, {});
  // No listed stream starts at this position, so the lookup fails.
  unknown->startPosition = 12345;
  try {
    facade->restoreStreamFile(unknown, work.file("none.MTS").c_str(), 6144, 0);
    FAIL() << "restored a stream nobody found";
  } catch (const QzIOException& error) {
    EXPECT_EQ(error.getErrorCode(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(error.getErrorLineNo(), 257u);
    // No analysis failure is waiting here, so the restore's own failure does get stored.
    expectRecorded(*facade, error);
  }
  EXPECT_THROW(facade->restoreStreamFile(nullptr, work.file("none.MTS").c_str(), 6144, 0), QzIOException);
  EXPECT_THROW(facade->restoreStreamFile(record, nullptr, 6144, 0), QzIOException);
  // Taken before the successful restore, to show afterwards that reading the stream left the image
  // unchanged.
  const std::string digest = testsupport::fileDigest(card.path());
  const std::string out = work.file("out.MTS");
  facade->restoreStreamFile(record, out.c_str(), record->fileSize, 0);
  EXPECT_EQ(fileBytes(out), fileBytes(*source));
  // A finished restore stands at 90 here, not at 100.
  EXPECT_EQ(facade->getRestoreFileProgress(), 90u);
  EXPECT_EQ(errorOf(*facade).errorCode, 0u);
  EXPECT_EQ(testsupport::fileDigest(card.path()), digest) << "the card was written";
}

namespace {

// A rebuild of one synthetic clip through the facade, with the card closed.
class RebuildThroughTheFacade : public testing::Test {
 protected:
  void SetUp() override {
    clip = dir.file("CLIP.MTS");
    saveBytes(clip, syntheticClip(ClipSpec{}));
  }
  testsupport::TempDir dir;
  std::string clip;
};

// Fails as memory running out would.
class ExhaustedElement : public DatabaseElement {
 public:
  // Throws a standard exception and not a QzIOException, so the facade has to translate it.
  int analyze(const std::string&, ClipEntry*) override { throw std::bad_alloc(); }
};

}  // namespace

TEST_F(RebuildThroughTheFacade, FailureIsStoredAndTheNextRebuildClearsIt) {
  AvchdRescue facade;
  // A plain file where a parent folder is needed: "blocked/tree" cannot be created under it.
  saveBytes(dir.file("blocked"), {1});
  facade.setRestoreFolderPath(dir.file("blocked/tree"));
  try {
    facade.restoreAvchd({clip});
    FAIL() << "rebuilt under a file";
  } catch (const QzIOException& error) {
    EXPECT_STREQ(error.getErrorFileName(), "DatabaseCreate.cpp");
    expectRecorded(facade, error);
  }
  // The same facade is used again, since the point is that its stored error goes away.
  facade.setRestoreFolderPath(dir.file("tree"));
  facade.restoreAvchd({clip});
  EXPECT_EQ(errorOf(facade).errorCode, 0u);
  EXPECT_TRUE(std::filesystem::exists(dir.file("tree/PRIVATE/AVCHD/BDMV/STREAM/00000.MTS")));
}

TEST_F(RebuildThroughTheFacade, CancelReachesTheBuilder) {
  AvchdRescue facade;
  facade.setRestoreFolderPath(dir.file("tree"));
  facade.setCancel(1);
  // A cancelled rebuild returns without throwing, creates no folder and leaves the source clip
  // where it was.
  facade.restoreAvchd({clip});
  EXPECT_FALSE(std::filesystem::exists(dir.file("tree")));
  EXPECT_TRUE(std::filesystem::exists(clip));
}

TEST_F(RebuildThroughTheFacade, RunningOutOfMemoryIsCode8) {
  AvchdRescue facade(std::make_shared<DatabaseCreate>(std::make_shared<ExhaustedElement>()));
  facade.setRestoreFolderPath(dir.file("tree"));
  try {
    facade.restoreAvchd({clip});
    FAIL() << "no failure";
  } catch (const QzIOException& error) {
    EXPECT_EQ(error.getErrorCode(), ERROR_NOT_ENOUGH_MEMORY);
    // The facade names itself here because it made this exception; a builder's failure above keeps
    // DatabaseCreate.cpp.
    EXPECT_STREQ(error.getErrorFileName(), "AvchdRescue.cpp");
    expectRecorded(facade, error);
  }
}
