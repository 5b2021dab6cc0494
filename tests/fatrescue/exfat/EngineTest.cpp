// The exFAT engine's own rules on patched copies of a real card and on cards made sector by sector:
// what a missing or damaged structure costs, the geometry rebuild, and the errors that end the
// analysis and those that only lower its level.
#include <gtest/gtest.h>

#include "common/QzSectorStream.h"
#include "fatrescue/exfat/ExFATRescue.h"
#include "platform/ErrorCodes.h"
#include "tests/fatrescue/exfat/EntrySetBuilder.h"
#include "tests/fatrescue/exfat/ExFATCards.h"
#include "tests/support/Command.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/ImageFile.h"
#include "tests/support/TempDir.h"

using namespace exfattest;

namespace {

class ExFATEngine : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL("xz");
    m_image = copyOfImage(cardImages()[1], m_dir.file("card.img"));  // 8 KiB clusters, no partition table
  }
  void TearDown() override { QzSectorStream::ReleaseInstance(); }

  uint64_t bootField(size_t offset) const { return readU32At(m_image, offset); }
  uint64_t clusterOffset(uint32_t cluster) const {
    return (bootField(0x58) + (cluster - 2) * 16ull) * 512;  // 16 sectors per cluster
  }
  uint64_t rootOffset() const { return clusterOffset(static_cast<uint32_t>(bootField(0x60))); }
  // Offset of the root's entry of the given type.
  uint64_t rootEntry(uint8_t type) const {
    const auto root = testsupport::readBytes(m_image, rootOffset(), 8192);
    for (size_t at = 0; at < root.size(); at += 32)
      if (root[at] == type) return rootOffset() + at;
    throw std::runtime_error("no such root entry");
  }

  testsupport::TempDir m_dir;
  std::string m_image;
};

size_t countKind(const ArchiveFileVector& files, E_RESCUE_KIND kind) {
  size_t n = 0;
  for (const auto& f : files) n += f->rescueKind == kind;
  return n;
}

}  // namespace

TEST_F(ExFATEngine, AFATThatFailsItsTestStillLeavesTheEntriesAndTheBitmap) {
  writeU32At(m_image, bootField(0x50) * 512, 0);  // the media entry
  const auto analysis = analyzeImage(m_image, 0);
  EXPECT_EQ(analysis.level, RESCUE_LEVEL_EXFAT_ENTRIES_BITMAP);
  // The zeroed copy still spans the volume, so the skip table does and the live files are listed;
  // all but the file behind the fragmented movie, whose run of consecutive clusters takes its place.
  EXPECT_EQ(countKind(analysis.files, RESCUE_KIND_EXFAT_BITMAP), 7u);
  for (const auto& f : analysis.files) EXPECT_STRNE(f->longFileName, "FILLER.BIN");
  EXPECT_GT(analysis.engine->getSkipFATTableInfo()->getFATNumberOfIndex(), 1000u);
}

TEST_F(ExFATEngine, AnUnreadableFATCountsAsAFailedOne) {
  const uint64_t fat = bootField(0x50);
  const auto analysis = analyzeImage(m_image, 0, {.faults = {{fat, fat, ERROR_INVALID_DATA}}});
  EXPECT_EQ(analysis.level, RESCUE_LEVEL_EXFAT_ENTRIES_BITMAP);
  EXPECT_EQ(countKind(analysis.files, RESCUE_KIND_EXFAT_BITMAP), 7u);
}

TEST_F(ExFATEngine, AnEmptyBitmapCountsButConfirmsNothing) {
  writeU64At(m_image, rootEntry(0x81) + 24, 0);
  const auto analysis = analyzeImage(m_image, 0);
  EXPECT_EQ(analysis.level, RESCUE_LEVEL_EXFAT_FULL);
  // Every live file failed the bitmap test and was taken by its retry, but for the movie that took
  // a deleted folder's cluster: with nothing allocated, the folder is walked and keeps its cluster.
  EXPECT_EQ(countKind(analysis.files, RESCUE_KIND_EXFAT_FAT_BITMAP), 7u);
  for (const auto& f : analysis.files) EXPECT_STRNE(f->longFileName, "REUSED.MOV");
  EXPECT_EQ(countKind(analysis.files, RESCUE_KIND_EXFAT_BITMAP_CLUSTER), 0u);
}

TEST_F(ExFATEngine, AnUnreadableSubdirectoryIsEmpty) {
  const uint64_t set = findEntrySet(m_image, u"100HALVO");
  const uint32_t cluster = readU32At(m_image, set + 52);
  const uint64_t sector = clusterOffset(cluster) / 512;
  const auto analysis = analyzeImage(m_image, 0, {.faults = {{sector, sector + 15, ERROR_GEN_FAILURE}}});
  EXPECT_EQ(analysis.level, RESCUE_LEVEL_EXFAT_FULL);
  for (const auto& f : analysis.files) EXPECT_STRNE(f->longFileName, "IMG_0001.JPG");
  EXPECT_GE(analysis.files.size(), 4u);  // the root's files
}

TEST_F(ExFATEngine, ACardThatGoesAwayEndsTheAnalysisWithItsCode) {
  const uint64_t root = rootOffset() / 512;
  EXPECT_EQ(testsupport::errorOf([&] {
              analyzeImage(m_image, 0, {.faults = {{root, root, ERROR_NOT_READY}}});
            }),
            ERROR_NOT_READY);
}

TEST_F(ExFATEngine, ACancelBeforeTheWalkLeavesLevel0AndFinishes) {
  const auto analysis = analyzeImage(m_image, 0, {.cancelFirst = true});
  EXPECT_EQ(analysis.level, RESCUE_LEVEL_NONE);
  EXPECT_TRUE(analysis.files.empty());
  EXPECT_EQ(analysis.engine->getRescueProgress(), 100u);
}

TEST_F(ExFATEngine, SectorsLargerThanTheDefaultEndAtOnce) {
  const auto analysis = analyzeImage(m_image, 0, {.sectorSize = 4096});
  EXPECT_EQ(analysis.level, RESCUE_LEVEL_NONE);
  EXPECT_EQ(analysis.engine->getArchiveFileVector(), nullptr);
}

TEST_F(ExFATEngine, AFreshEngineAnswersNothing) {
  auto engine = std::make_shared<ExFATRescue>(std::make_shared<MBRData>(), std::make_shared<BSRData>());
  EXPECT_EQ(engine->getRescueLevel(), RESCUE_LEVEL_NONE);
  EXPECT_EQ(engine->getRescueProgress(), 0u);
  EXPECT_EQ(engine->getArchiveFileVector(), nullptr);
  EXPECT_EQ(engine->getSkipFATTableInfo(), nullptr);
  ZARN_ERR_DETAIL detail{};
  engine->getErrDetail(detail);
  EXPECT_EQ(detail.errorCode, 0u);
}

struct RebuildCase {
  const char* what;
  // Patches the card whose boot sectors are gone; answers nothing.
  void (*patch)(const std::string& image, uint64_t upcaseSector, uint64_t rootSector, uint64_t fatSector);
  uint32_t level;
};

class ExFATRebuild : public ExFATEngine, public testing::WithParamInterface<RebuildCase> {};

TEST_P(ExFATRebuild, NeedsARootAfterTheUpcaseTableAtAPowerOfTwoAndAFAT) {
  SCOPED_TRACE(GetParam().what);
  const uint64_t upcase = clusterOffset(3) / 512;
  const uint64_t root = rootOffset() / 512;
  const uint64_t fat = bootField(0x50);
  GetParam().patch(m_image, upcase, root, fat);
  testsupport::writeBytes(m_image, 0, std::vector<uint8_t>(512, 0));
  testsupport::writeBytes(m_image, 12 * 512, std::vector<uint8_t>(512, 0));
  EXPECT_EQ(analyzeImage(m_image, 0, {.zeroBootSector = true}).level, GetParam().level);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, ExFATRebuild,
    testing::Values(RebuildCase{"intact", [](const std::string&, uint64_t, uint64_t, uint64_t) {},
                                RESCUE_LEVEL_EXFAT_FULL},
                    RebuildCase{"no up-case signature",
                                [](const std::string& image, uint64_t upcase, uint64_t, uint64_t) {
                                  testsupport::writeBytes(image, upcase * 512, std::vector<uint8_t>(512, 0));
                                },
                                RESCUE_LEVEL_NONE},
                    RebuildCase{"up-case signature three sectors before the root",
                                [](const std::string& image, uint64_t upcase, uint64_t root, uint64_t) {
                                  const auto signature = testsupport::readBytes(image, upcase * 512, 512);
                                  testsupport::writeBytes(image, upcase * 512, std::vector<uint8_t>(512, 0));
                                  testsupport::writeBytes(image, (root - 3) * 512, signature);
                                },
                                RESCUE_LEVEL_NONE},
                    RebuildCase{"no FAT sector",
                                [](const std::string& image, uint64_t, uint64_t, uint64_t fat) {
                                  testsupport::writeBytes(image, fat * 512, std::vector<uint8_t>(512, 0));
                                },
                                RESCUE_LEVEL_NONE}));

TEST(ExFATGeometry, TheDistanceFromTheUpcaseTableGivesTheClusterSize) {
  // Up-case signature at sector 448, a root-like block at 512 naming the up-case table at
  // cluster 4: 64 sectors per cluster, the root at cluster 5, cluster 2 at sector 320.
  testsupport::TempDir dir;
  const std::string image = dir.file("card.img");
  testsupport::createImage(image, 64 << 20);
  std::vector<uint8_t> signature(512, 0);
  for (uint32_t i = 0; i < 128; ++i) signature[2 * i] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 0x20 : i);
  testsupport::writeBytes(image, 448 * 512, signature);
  auto root = tableEntry(0x81, 2, 100);
  const auto upcase = tableEntry(0x82, 4, 5836);
  root.insert(root.end(), upcase.begin(), upcase.end());
  testsupport::writeBytes(image, 512 * 512, root);
  const auto analysis = analyzeImage(image, 0, {.zeroBootSector = true});
  EXPECT_EQ(analysis.level, RESCUE_LEVEL_NONE);  // no FAT on this card
  EXPECT_EQ(analysis.bsr->getSectorsPerClusterShift(), 6u);
  EXPECT_EQ(analysis.bsr->getFirstClusterOfRootDirectory(), 5u);
  EXPECT_EQ(analysis.bsr->getClusterHeapOffset(), 320u);
  EXPECT_EQ(analysis.cluster2Sector, 320u);
  QzSectorStream::ReleaseInstance();
}
