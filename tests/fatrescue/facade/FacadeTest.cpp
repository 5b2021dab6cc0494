// The file-system facade: the engine it chooses for a card, its thread procedures, and what it
// answers before, without and after an engine.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/QzSectorStream.h"
#include "common/WorkerGuard.h"
#include "fatrescue/FATRescue.h"
#include "platform/ErrorCodes.h"
#include "tests/fatrescue/facade/FacadeCards.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"

using facadetest::CardKind;
using facadetest::OpenCard;

namespace {

struct ChoiceCase {
  const char* what;
  CardKind kind;
  E_RESCUE_LEVEL level;
  // Null also picks the other half of the test: the archive pass is run and must leave no work
  // archive.
  const char* file;  // a file the chosen engine lists, or none
};

class FacadeChoice : public testing::TestWithParam<ChoiceCase> {
 protected:
  testsupport::TempDir m_dir;
};

}  // namespace

// Analyses the card through the thread procedure, then checks the level that was reached. A
// recognised card must list the expected picture and answer the engine queries; a card without an
// engine goes through the archive pass instead.
TEST_P(FacadeChoice, ChoosesTheEngineOfTheCard) {
  SCOPED_TRACE(GetParam().what);
  const std::string image = facadetest::makeCard(GetParam().kind, m_dir);
  if (image.empty()) GTEST_SKIP() << "skipped: the tools that make this card are missing";
  // Taken before the card is opened, so that the comparison at the end covers the opening, the
  // analysis and the archive pass.
  const std::string digest = testsupport::fileDigest(image);
  OpenCard card(image);
  // The work folder is handed over with a trailing slash; it is the same folder in which the blank
  // case later looks for the work archive.
  auto rescue = std::make_shared<FATRescue>('F', (m_dir.path().string() + "/").c_str());
  FATRescueThreadParam param;
  param.rescue = rescue;
  EXPECT_EQ(FATRescueThread::analyzeRescueLevel(&param), kWorkerSucceeded);
  EXPECT_EQ(rescue->getRescueLevel(), GetParam().level);
  if (GetParam().file) {
    const auto files = rescue->getArchiveFileVector();
    ASSERT_NE(files, nullptr);
    bool found = false;
    for (const auto& f : *files) found |= std::string(f->fileName) == GetParam().file;
    EXPECT_TRUE(found) << GetParam().file;
    EXPECT_GT(rescue->getSectorPerCluster(), 0u);
    EXPECT_NE(rescue->getSkipFATTableInfo(), nullptr);
    EXPECT_NE(rescue->getCriticalSection(), nullptr);
    EXPECT_EQ(rescue->getRescueProgress(), 100u);
  } else {
    // nothing to archive: the archive pass does not even create the work archive
    EXPECT_EQ(FATRescueThread::run(&param), kWorkerSucceeded);
    EXPECT_FALSE(std::filesystem::exists(m_dir.file("FAT0001.BIN")));
  }
  EXPECT_EQ(testsupport::fileDigest(image), digest) << "the card was written to";
}

INSTANTIATE_TEST_SUITE_P(
    Cards, FacadeChoice,
    testing::Values(ChoiceCase{"FAT12", CardKind::FAT12, RESCUE_LEVEL_FAT_VALID_ENTRIES, "IMG_0001.JPG"},
                    ChoiceCase{"FAT16", CardKind::FAT16, RESCUE_LEVEL_FAT_VALID_ENTRIES, "IMG_0001.JPG"},
                    ChoiceCase{"FAT32", CardKind::FAT32, RESCUE_LEVEL_FAT_VALID_ENTRIES, "IMG_0001.JPG"},
                    ChoiceCase{"exFAT", CardKind::EXFAT, RESCUE_LEVEL_EXFAT_FULL, "IMG_0001.JPG"},
                    ChoiceCase{"blank: both engines find nothing", CardKind::BLANK, RESCUE_LEVEL_NONE, nullptr}));

TEST(Facade, AnswersNothingBeforeAnAnalysis) {
  FATRescue rescue;
  EXPECT_EQ(rescue.getArchiveFileVector(), nullptr);
  EXPECT_EQ(rescue.getClusterBufferSize(), 0u);
  EXPECT_EQ(rescue.convertClusterToLBA(2), 0u);
  EXPECT_EQ(rescue.getSectorPerCluster(), 0u);
  EXPECT_EQ(rescue.getAvailableLastSector(), 0u);
  EXPECT_EQ(rescue.getCriticalSection(), nullptr);
  EXPECT_EQ(rescue.getSkipFATTableInfo(), nullptr);
  EXPECT_EQ(rescue.getRescueLevel(), RESCUE_LEVEL_NONE);
  EXPECT_EQ(rescue.getRescueProgress(), 0u);
  ZARN_ERR_DETAIL detail{};
  // A marker other than zero, because detail starts zeroed and an overwrite with 0 would otherwise
  // go unnoticed.
  detail.errorCode = 77;
  rescue.getErrDetail(detail);
  EXPECT_EQ(detail.errorCode, 77u);  // left as it was
  // Its rescue was never set, and run must still report success.
  FATRescueThreadParam empty;
  EXPECT_EQ(FATRescueThread::run(&empty), kWorkerSucceeded);
}

TEST(Facade, ACancelBeforeTheAnalysisIsNotLost) {
  testsupport::TempDir dir;
  const std::string image = facadetest::makeCard(CardKind::EXFAT, dir);
  if (image.empty()) GTEST_SKIP() << "skipped: xz is missing";
  OpenCard card(image);
  auto rescue = std::make_shared<FATRescue>('F');
  // The cancel comes before any engine exists. This card would otherwise reach
  // RESCUE_LEVEL_EXFAT_FULL, as the choice test shows, so RESCUE_LEVEL_NONE below proves that the
  // analysis did not drop the flag when it started.
  rescue->cancel();
  EXPECT_EQ(rescue->analyzeRescueLevel(), RESCUE_LEVEL_NONE);
  EXPECT_EQ(rescue->getArchiveFileVector(), nullptr);
  EXPECT_EQ(rescue->getCancel(), 1);
}

TEST(Facade, AnErrorBeforeAnyEngineIsKeptByTheFacade) {
  testsupport::TempDir dir;
  // The blank kind needs no outside tool and never comes back empty, so there is no skip here.
  const std::string image = facadetest::makeCard(CardKind::BLANK, dir);
  QzSectorStream::ReleaseInstance();
  // The drive entry is filled in by hand because OpenCard accepts only an image path and this test
  // also needs a fault on the drive.
  platform::DriveEntry drive;
  drive.letter = 'F';
  drive.volumePath = drive.diskPath = image;
  drive.image = true;
  // The code planted here must come back twice: as the result of the thread procedure, and from
  // getErrDetail although no engine was there to hold it.
  drive.faults = {{0, 0, ERROR_NOT_READY}};
  testsupport::ScopedDrive scoped(drive);
  QzSectorStream::GetInstance()->OpenDrive('F');
  FATRescueThreadParam param;
  param.rescue = std::make_shared<FATRescue>('F');
  EXPECT_EQ(FATRescueThread::analyzeRescueLevel(&param), ERROR_NOT_READY);
  ZARN_ERR_DETAIL detail{};
  param.rescue->getErrDetail(detail);
  EXPECT_EQ(detail.errorCode, ERROR_NOT_READY);
  // Done by hand, since scoped is destroyed at the closing brace and the stream has to be gone
  // before its drive, the order OpenCard keeps too.
  QzSectorStream::ReleaseInstance();
}

TEST(Facade, AnExtendedPartitionWithNothingInItIsLevel0WithoutError) {
  testsupport::TempDir dir;
  const std::string image = facadetest::makeCard(CardKind::BLANK, dir);
  // A master boot record with one entry, which starts at 0x1BE. Its type byte, at 0x1C2, is 0x0F
  // for an extended partition, and its first sector, at 0x1C6, is 63 in little-endian order; 0x55
  // 0xAA closes the sector. Sector 63 stays as the blank image has it, so the chain of partitions
  // leads nowhere.
  std::vector<uint8_t> mbr(512, 0);
  mbr[0x1C2] = 0x0F;
  mbr[0x1C6] = 63;
  mbr[0x1FE] = 0x55;
  mbr[0x1FF] = 0xAA;
  testsupport::writeBytes(image, 0, mbr);
  OpenCard card(image);
  FATRescueThreadParam param;
  param.rescue = std::make_shared<FATRescue>('F');
  EXPECT_EQ(FATRescueThread::analyzeRescueLevel(&param), kWorkerSucceeded);
  EXPECT_EQ(param.rescue->getRescueLevel(), RESCUE_LEVEL_NONE);
}
