// The carving of a card without a usable file system: the scan in 64 KiB units, the hits and their
// regions, the records they become, and how a cancel and bad sizes end the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "avchd/CSpaceBitmap.h"
#include "common/QzException.h"
#include "tests/controller/CarvingFixtures.h"

namespace carvingtest {
namespace {

// One bit for each probe module, so a laid file can name several that accept it, as kA | kB does.
constexpr uint8_t kA = 1 << 1, kB = 1 << 2, kJpg = 1 << 3;

// The probes log calls for cluster chains and for sector regions alike. Only those without a chain
// come from the sector scan, and they keep the order in which they were made.
std::vector<ProbeCall> sectorCalls(ProbePlugin& probe) {
  std::vector<ProbeCall> calls;
  for (const auto& call : probe.calls())
    if (!call.chain) calls.push_back(call);
  return calls;
}

// With 999 as the last sector, sectors 0 to 998 are read: seven units of 128 sectors, then one of
// 999 - 896 = 103. The card holds no probe file, so no extraction adds reads of its own.
TEST(SectorScan, ReadsTheCardIn64KiBUnitsUpToTheSectorBeforeTheLast) {
  auto card = std::make_shared<ProbeCard>(1000);
  CarvingSetup setup(card, {"a_probe"});
  setup.engine().setLastSector(999);
  int progressAtSecondRead = -1;
  // The hook runs before the second unit is read, when 128 sectors are done. The scan fills the
  // first half of the progress, so it stands at 50 * 128 / 999 = 6 there.
  card->beforeRead = [&](const ReadCall& read) {
    if (read.firstSector == 128) progressAtSecondRead = setup.engine().getProgress();
  };
  // Drops what was read before the run, so that the list compared below holds the run's reads
  // alone.
  card->clearReads();
  setup.engine().run();

  std::vector<ReadCall> expected;
  for (uint64_t first = 0; first < 999; first += 128) expected.push_back({first, std::min<uint64_t>(128, 999 - first)});
  const auto reads = card->reads();
  ASSERT_EQ(reads.size(), expected.size());
  for (size_t i = 0; i < reads.size(); ++i) {
    EXPECT_EQ(reads[i].firstSector, expected[i].firstSector) << i;
    EXPECT_EQ(reads[i].sectors, expected[i].sectors) << i;
  }
  EXPECT_EQ(progressAtSecondRead, 50 * 128 / 999);
  EXPECT_EQ(setup.engine().getProgress(), 100);
  EXPECT_EQ(card->writes(), 0u);
}

// The modules are named b first, but probe(0) is a_probe, and it gets sector 10, which both
// accept: the order of this list does not decide who is asked first. A region ends one sector
// before the next hit, whichever plug-in took that one, so the hit at 10 ends at 39 because of the
// hit at 40.
TEST(SectorScan, TheFirstPluginThatAcceptsASectorTakesItWithTheRegionUpToTheNextHit) {
  auto card = std::make_shared<ProbeCard>(400);
  layProbeFile(card->bytes, {.sector = 10, .acceptedBy = kA | kB});
  layProbeFile(card->bytes, {.sector = 40, .acceptedBy = kB});
  // Refused by its analysis: the sector is not offered to the next plug-in.
  layProbeFile(card->bytes, {.sector = 70, .acceptedBy = kA | kB, .flags = kProbeRefuse});
  CarvingSetup setup(card, {"b_probe", "a_probe"});
  setup.engine().run();

  const auto a = sectorCalls(setup.probe(0));
  const auto b = sectorCalls(setup.probe(1));
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(a[0].startLBA, 10u);
  EXPECT_EQ(a[0].endLBA, 39u);
  EXPECT_EQ(b[0].startLBA, 40u);
  EXPECT_EQ(b[0].endLBA, 69u);
  EXPECT_EQ(a[1].startLBA, 70u);
  EXPECT_EQ(a[1].endLBA, 398u);  // the last hit: up to the sector before the last
  EXPECT_EQ(a[1].lastSector, 399u);

  // Three hits give two records, as the refused sector 70 leaves none. It still bounded the region
  // before it, which ended at 69.
  const auto records = setup.results();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_STREQ(records[0]->fileName, ".PRA");
  EXPECT_STREQ(records[1]->fileName, ".PRB");
}

// The JPEG plug-in's hit at 10 is not cut at 30, where the next one lies, but runs to 398. The
// other plug-in's hit at 30 still ends at 59, before the hit at 60, so the exception holds for the
// JPEG plug-in alone.
TEST(SectorScan, AJpegPluginsRegionReachesTheCardsEndEvenWhenAnotherHitFollows) {
  auto card = std::make_shared<ProbeCard>(400);
  layProbeFile(card->bytes, {.sector = 10, .acceptedBy = kJpg});
  layProbeFile(card->bytes, {.sector = 30, .acceptedBy = kA});
  layProbeFile(card->bytes, {.sector = 60, .acceptedBy = kA});
  CarvingSetup setup(card, {"a_probe", "c_jpg_probe"});
  setup.engine().run();
  const auto jpg = sectorCalls(setup.probe(1));
  const auto a = sectorCalls(setup.probe(0));
  ASSERT_EQ(jpg.size(), 1u);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(jpg[0].endLBA, 398u);
  EXPECT_EQ(a[0].endLBA, 59u);
  // The plug-in's own end of the file is what the record keeps.
  const auto records = setup.results();
  ASSERT_EQ(records.size(), 3u);
  // 4096 bytes are eight sectors of 512, so the file that starts at sector 10 ends at 10 + 8 - 1 =
  // 17, not at the region's end 398.
  EXPECT_EQ(records[0]->endLBA, 10u + 4096 / kSectorSize - 1);
}

// The module is copied into a folder with "jpg" in its name. If the whole path were searched, the
// first region would reach 398; it ends at 29, before the next hit.
TEST(SectorScan, OnlyTheModulesOwnNameMakesAJpegPluginNotItsFolder) {
  testsupport::TempDir dir;
  const auto folder = dir.path() / "jpg-modules";
  std::filesystem::create_directory(folder);
  std::filesystem::copy_file(std::string(PROBE_MODULE_DIR) + "/a_probe.so", folder / "a_probe.so");
  auto card = std::make_shared<ProbeCard>(400);
  layProbeFile(card->bytes, {.sector = 10});
  layProbeFile(card->bytes, {.sector = 30});
  // Starts with no modules, so that the copy loaded from the folder below is the engine's only
  // plug-in and becomes probe(0).
  CarvingSetup setup(card, {});
  ASSERT_EQ(setup.engine().loadPlugins(folder.string()), 1);
  setup.engine().run();
  const auto a = sectorCalls(setup.probe(0));
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].endLBA, 29u);
}

// One laid file, the archive limit the engine gets, and the kind and restore type its record must
// then have. A file below the limit is copied into the archive file; one of exactly the limit or
// more stays on the card.
struct RecordCase {
  const char* name;
  ProbeFile file;
  uint32_t archiveLimit;
  E_RESCUE_KIND kind;
  E_RESTORE_TYPE restoreType;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the struct's raw bytes.
inline void PrintTo(const RecordCase& c, std::ostream* out) { *out << c.name; }

class SectorRecord : public testing::TestWithParam<RecordCase> {};

TEST_P(SectorRecord, TakesTheKindRestoreTypeAndPlaceOfTheFound) {
  const RecordCase& c = GetParam();
  auto card = std::make_shared<ProbeCard>(400);
  layProbeFile(card->bytes, c.file);
  CarvingSetup setup(card, {"a_probe"});
  setup.engine().setArchiveFileInfo(c.archiveLimit, 1);
  setup.engine().run();

  const auto records = setup.results();
  ASSERT_EQ(records.size(), 1u);
  const ARCHIVE_FILE_INFO& record = *records[0];
  EXPECT_TRUE(record.isReady());
  EXPECT_STREQ(record.fileName, ".PRA");
  EXPECT_EQ(record.fileSize, c.file.fileSize);
  EXPECT_EQ(record.rescueKind, c.kind);
  EXPECT_EQ(record.restoreType, c.restoreType);
  EXPECT_EQ(record.endLBA, 398u);  // this plug-in leaves the region's end
  // The restore type decides what startPosition means: a byte position in the archive file for a
  // copied file, a sector number on the card for the others.
  switch (c.restoreType) {
    case RESTORE_FROM_ARCHIVE_FILE:
      EXPECT_STREQ(record.archiveFileName, "FILE0001.BIN");
      EXPECT_EQ(record.startPosition, 0u);
      // The copy begins at the file's first byte, not at its sector: with a startOffset of 100,
      // the first 100 bytes of sector 20 are left out.
      EXPECT_EQ(setup.archiveBytes(record), cardBytes(card->bytes, c.file.sector, c.file.startOffset, c.file.fileSize));
      break;
    case RESTORE_FROM_SECTOR:
      EXPECT_EQ(record.startPosition, c.file.sector);
      EXPECT_EQ(record.startOffset, c.file.startOffset);
      // The archive file is created even when nothing is copied into it, so it exists with size 0.
      EXPECT_EQ(std::filesystem::file_size(setup.archivePath()), 0u);
      break;
    default:
      EXPECT_EQ(record.startPosition, c.file.sector);
      EXPECT_EQ(record.pluginSectorRestore, 1u);
      // The record points at the plug-in itself, because only that plug-in can write the file
      // later.
      EXPECT_EQ(record.restorePlugin, &setup.probe(0));
      break;
  }
}

// 70000 bytes are more than one 64 KiB unit, so that copy needs more than a single unit's data. A
// limit of 4096 tests the edge with a file of the same size, and a limit of 0 archives nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, SectorRecord,
    testing::Values(
        RecordCase{"Archived", {.sector = 20, .fileSize = 70000}, 0x20000000, RESCUE_KIND_CARVED,
                   RESTORE_FROM_ARCHIVE_FILE},
        RecordCase{"ArchivedFromAnOffset", {.sector = 20, .fileSize = 3000, .startOffset = 100}, 0x20000000,
                   RESCUE_KIND_CARVED, RESTORE_FROM_ARCHIVE_FILE},
        RecordCase{"ExactlyTheLimitStaysOnTheCard", {.sector = 20, .fileSize = 4096}, 4096, RESCUE_KIND_CARVED,
                   RESTORE_FROM_SECTOR},
        RecordCase{"NoArchiveInOperatorMode", {.sector = 20, .fileSize = 3000, .startOffset = 100}, 0,
                   RESCUE_KIND_CARVED, RESTORE_FROM_SECTOR},
        RecordCase{"WrittenByThePlugin", {.sector = 20, .flags = kProbeRestoreByPlugin}, 0x20000000,
                   RESCUE_KIND_PLUGIN_RESTORE, RESTORE_SPECIAL_FILE_FORMAT}),
    CaseName());

// The extra file lies 8 sectors after the first, at sector 28. The archive file holds both copies
// back to back, so the second starts at byte 2048, right behind the first. The hit at sector 100
// answers two and leaves no record.
TEST(SectorScan, EveryFileAnAnalysisAnswersBecomesARecordButOnlyTheAnswerOneCounts) {
  auto card = std::make_shared<ProbeCard>(400);
  layProbeFile(card->bytes,
               {.sector = 20, .flags = kProbeExtraFile, .fileSize = 2048, .extraDelta = 8, .extraSize = 1000});
  layProbeFile(card->bytes, {.sector = 100, .flags = kProbeAnswerTwo});
  CarvingSetup setup(card, {"a_probe"});
  setup.engine().run();
  const auto records = setup.results();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]->fileSize, 2048u);
  EXPECT_EQ(records[1]->fileSize, 1000u);
  EXPECT_EQ(setup.archiveBytes(*records[1]), cardBytes(card->bytes, 28, 0, 1000));
  EXPECT_EQ(records[1]->startPosition, 2048u);
}

// A set bit marks a sector the stream salvage still searches. Carving clears the bits of the
// sectors a carved file touches, even partly, while the file at sector 100, which its plug-in
// restores, keeps its bits set.
TEST(SectorScan, ACarvedFilesSectorsLeaveTheStreamSalvagesSearch) {
  auto card = std::make_shared<ProbeCard>(400);
  layProbeFile(card->bytes, {.sector = 20, .fileSize = 3000, .startOffset = 100});
  layProbeFile(card->bytes, {.sector = 100, .flags = kProbeRestoreByPlugin});
  auto bitmap = std::make_shared<CSpaceBitmap>(400);
  CarvingSetup setup(card, {"a_probe"});
  setup.engine().setSpaceBitmap(bitmap);
  setup.engine().run();
  ASSERT_EQ(setup.results().size(), 2u);
  // 100 + 3000 bytes from sector 20 on: sectors 20 to 26.
  for (uint64_t sector = 0; sector < 400; ++sector)
    EXPECT_EQ(bitmap->test(sector), sector < 20 || sector > 26) << sector;
}

// 1 MiB is 2048 sectors, far more than the 100 left from sector 300 on. The error is 13,
// ERROR_INVALID_DATA, and the expected line number is that of the throw in FileFormatRescue.cpp,
// so moving that code means changing it here too.
TEST(SectorScan, AFileReachingPastTheLastSectorFailsTheRunWith13) {
  auto card = std::make_shared<ProbeCard>(400);
  layProbeFile(card->bytes, {.sector = 300, .fileSize = 1 << 20});
  CarvingSetup setup(card, {"a_probe"});
  const QzIOException error = runFailure(setup.engine());
  EXPECT_EQ(error.getErrorCode(), 13u);
  EXPECT_EQ(error.getErrorLineNo(), 349u);
  EXPECT_STREQ(error.getErrorFileName(), "FileFormatRescue.cpp");
}

// The hit at sector 10 lies in the first unit, but the cancel comes with the fifth, at sector 512.
// Hits are analysed only after the whole scan, so no plug-in sees it and no archive file is
// created. Both plug-ins are told of the cancel, and the progress stays in the scan's half, below
// 50.
TEST(SectorScan, ACancelDuringTheScanEndsTheRunBeforeTheExtraction) {
  auto card = std::make_shared<ProbeCard>(2000);
  layProbeFile(card->bytes, {.sector = 10});
  CarvingSetup setup(card, {"a_probe", "b_probe"});
  card->beforeRead = [&](const ReadCall& read) {
    if (read.firstSector == 512) setup.engine().setCancel(1);
  };
  setup.engine().run();
  EXPECT_TRUE(setup.results().empty());
  EXPECT_TRUE(sectorCalls(setup.probe(0)).empty());
  EXPECT_FALSE(std::filesystem::exists(setup.archivePath()));
  EXPECT_GE(setup.probe(0).cancels(), 1);
  EXPECT_GE(setup.probe(1).cancels(), 1);
  EXPECT_LT(setup.engine().getProgress(), 50);
}

// Scan reads start at multiples of 128, so a longer read starting at sector 10 can only be the
// copy of the first file. The half-copied file gets no record and the hit at 1500 is never offered
// to the plug-in. Unlike a cancel during the scan, this one leaves the archive file behind and the
// progress at 100.
TEST(SectorScan, ACancelDuringTheExtractionSkipsTheRestAndEndsAt100) {
  auto card = std::make_shared<ProbeCard>(2000);
  layProbeFile(card->bytes, {.sector = 10, .fileSize = 200000});
  layProbeFile(card->bytes, {.sector = 1500});
  CarvingSetup setup(card, {"a_probe"});
  card->beforeRead = [&](const ReadCall& read) {
    if (read.firstSector == 10 && read.sectors > 1) setup.engine().setCancel(1);  // the copy, not the scan
  };
  setup.engine().setLastSector(1999);
  setup.engine().run();
  EXPECT_TRUE(setup.results().empty());
  EXPECT_EQ(sectorCalls(setup.probe(0)).size(), 1u);
  EXPECT_GE(setup.probe(0).cancels(), 1);
  EXPECT_EQ(setup.engine().getProgress(), 100);
  EXPECT_TRUE(std::filesystem::exists(setup.archivePath()));
}

// The last sector's number is 0 here, and the progress is a share of it. The scan stops before the
// last sector, so the file in sector 0 is not found either, and the run still ends at 100.
TEST(SectorScan, ACardOfOneSectorIsCarvedWithoutDividingByItsLastSector) {
  auto card = std::make_shared<ProbeCard>(1);
  layProbeFile(card->bytes, {.sector = 0, .fileSize = 100});
  CarvingSetup setup(card, {"a_probe"});
  setup.engine().run();
  EXPECT_TRUE(setup.results().empty());
  EXPECT_EQ(setup.engine().getProgress(), 100);
}

}  // namespace
}  // namespace carvingtest
