/*
 * Checks the shared sector stream: opening and closing, cluster arithmetic, the search for the
 * last readable sector, and reads across defects or from a vanished card. The stream is a single
 * instance for the process, so state set by one test would reach the next unless it is released.
 * Most tests put a ScriptedDisk behind E through openCard and choose which sectors fail; two use
 * image files, to see a card vanish and to compare with the bytes on disk.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "platform/ErrorCodes.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/ImageFile.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/ScriptedDisk.h"
#include "tests/support/TempDir.h"

using testsupport::errorOf;
using testsupport::ScriptedDisk;

namespace {

class SectorStream : public testing::Test {
 protected:
  // Released before the test as well as after it, since tests of other fixtures in the same
  // program may have left the instance open or a cluster size stored.
  void SetUp() override { QzSectorStream::ReleaseInstance(); }
  void TearDown() override { QzSectorStream::ReleaseInstance(); }

  // Opens a scripted card of the given size on E: whose sectors from `firstBad` on fail with `code`.
  std::shared_ptr<ScriptedDisk> openCard(uint64_t sectors, uint64_t firstBad, uint32_t code = ERROR_INVALID_FUNCTION) {
    auto disk = std::make_shared<ScriptedDisk>(sectors, 512);
    // A firstBad equal to the sector count gives a card without bad sectors.
    disk->failure = [firstBad, code](uint64_t sector) { return sector >= firstBad ? code : 0u; };
    // The old entry has to go first. A direct assignment would build the new ScopedDrive for E
    // while the old one still stood, and the old one's end would come after it.
    m_card.reset();
    m_card = std::make_unique<testsupport::ScopedDrive>(testsupport::providedDrive('E', disk));
    stream().OpenDrive('E');
    return disk;
  }

  QzSectorStream& stream() { return *QzSectorStream::GetInstance(); }

  std::unique_ptr<testsupport::ScopedDrive> m_card;
};

}  // namespace

// No card is needed: the conversions use just the two stored values. Cluster numbering starts at
// 2, so cluster 3 is 1000 + (3 - 2) * 64 = 1064, and sector 1063 still belongs to cluster 2.
// Clusters 0 and 1 and sectors before the heap have no counterpart and give 0, as does a cluster
// size of 0, which must not be divided by.
TEST_F(SectorStream, ClusterConversions) {
  stream().setClusterHeapOffset(1000);
  stream().setNumberOfSectorsPerCluster(64);
  EXPECT_EQ(stream().ConvertClusterToLBA(0), 0u);
  EXPECT_EQ(stream().ConvertClusterToLBA(1), 0u);
  EXPECT_EQ(stream().ConvertClusterToLBA(2), 1000u);
  EXPECT_EQ(stream().ConvertClusterToLBA(3), 1064u);
  EXPECT_EQ(stream().ConvertLBAToCluster(999), 0u);
  EXPECT_EQ(stream().ConvertLBAToCluster(1000), 2u);
  EXPECT_EQ(stream().ConvertLBAToCluster(1063), 2u);
  EXPECT_EQ(stream().ConvertLBAToCluster(1064), 3u);
  stream().setNumberOfSectorsPerCluster(0);
  EXPECT_EQ(stream().ConvertLBAToCluster(5000), 0u);
}

TEST_F(SectorStream, ClusterConversionsDoNotWrapAt32Bits) {
  stream().setClusterHeapOffset(32768);
  stream().setNumberOfSectorsPerCluster(256);
  const uint32_t cluster = 0x01000000;  // 2^24 clusters of 128 KiB lie beyond 2^32 sectors
  const uint64_t lba = stream().ConvertClusterToLBA(cluster);
  // The sector is 4294999552, just above 2^32. In 32 bits it would wrap to 32256, which lies
  // before the heap, and the way back would give 0.
  EXPECT_EQ(lba, 32768u + (static_cast<uint64_t>(cluster) - 2) * 256);
  EXPECT_EQ(stream().ConvertLBAToCluster(lba), cluster);
}

// Argument 0 asks for the value stored by setNumberOfSectorsPerCluster, which belongs to the
// stream and not to the open drive. Argument 1 asks the drive.
TEST_F(SectorStream, StoredSectorsPerClusterIsZeroBeforeAnyAnalysisAndSurvivesReopening) {
  EXPECT_EQ(stream().getNumberOfSectorsPerCluster(0), 0u);
  openCard(1000, 1000);
  stream().setNumberOfSectorsPerCluster(8);
  stream().CloseDrive();
  stream().OpenDrive('E');
  EXPECT_EQ(stream().getNumberOfSectorsPerCluster(0), 8u);
}

// A card without bad sectors must not pay for a search: the one read is that of the last sector.
TEST_F(SectorStream, ReadableLastSectorTakesOneRead) {
  auto disk = openCard(5000, 5000);
  disk->clearLog();
  EXPECT_EQ(stream().ComputeAvailableLastSector(), 4999u);
  EXPECT_EQ(disk->readLengths().size(), 1u);
}

struct LastSectorCase {
  uint64_t sectors;
  uint64_t firstBad;
  uint64_t lastReadable;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in a second testing::Test
// base beside the one from SectorStream.
class LastSectorSearch : public SectorStream, public testing::WithParamInterface<LastSectorCase> {};

TEST_P(LastSectorSearch, FindsTheTrueLastReadableSector) {
  openCard(GetParam().sectors, GetParam().firstBad);
  EXPECT_EQ(stream().SearchAvailableLastSector(), GetParam().lastReadable);
  // Both entry points must agree, whether the last sector reads or the search is needed.
  EXPECT_EQ(stream().ComputeAvailableLastSector(), GetParam().lastReadable);
}

INSTANTIATE_TEST_SUITE_P(Table, LastSectorSearch,
                         testing::Values(LastSectorCase{1000001, 1001, 1000},
                                         // a probed sector with more than 511 sectors to the bound:
                                         // the halving runs out of steps before the forward scan
                                         LastSectorCase{1000001, 500001, 500000},
                                         LastSectorCase{1000001, 1000001, 1000000},
                                         LastSectorCase{1000001, 1000000, 999999},
                                         LastSectorCase{4096, 33, 32}));

TEST_F(SectorStream, LastSectorSearchIsRightAtEveryBoundary) {
  // The fixed seed makes the 400 boundaries the same on every run, so a failure can be repeated.
  std::mt19937_64 random(7);
  for (int i = 0; i < 400; ++i) {
    // Gives values from 34 to 1000000, so at least the last sector is bad and a search is needed.
    // Much lower boundaries are left out because there the search may end with an error, as it
    // does for 20.
    const uint64_t firstBad = 34 + random() % (1000001 - 34);
    openCard(1000001, firstBad);
    ASSERT_EQ(stream().SearchAvailableLastSector(), firstBad - 1) << "boundary " << firstBad;
  }
}

TEST_F(SectorStream, LastSectorSearchEndsWhenTheCardHasGone) {
  openCard(1000001, 1001, ERROR_NOT_READY);
  // A vanished card must not be mistaken for the end of the readable area, which would give 1000
  // as the last sector.
  EXPECT_EQ(errorOf([&] { stream().ComputeAvailableLastSector(); }), ERROR_NOT_READY);
}

TEST_F(SectorStream, LastSectorSearchEndsOnAFailureLowOnTheCard) {
  openCard(1000001, 20, ERROR_INVALID_DATA);
  // The search hands on the error of the failing read and does not answer 19.
  EXPECT_EQ(errorOf([&] { stream().SearchAvailableLastSector(); }), ERROR_INVALID_DATA);
}

// Sectors 100 to 115 are read and 105 is bad, so the gap is at index 5 of the buffer and 15 * 512
// bytes count as read. With the last argument false the same defect fails the whole read.
// ERROR_NOT_READY fails it either way, as retrying sector by sector is no use without a card.
TEST_F(SectorStream, DefectRetryZeroFillsOnlyTheBadSector) {
  auto disk = openCard(1000, 1000);
  disk->failure = [](uint64_t sector) { return sector == 105 ? ERROR_INVALID_DATA : 0u; };
  std::vector<unsigned char> buffer(16 * 512, 0xEE);
  EXPECT_EQ(stream().ReadSector(buffer.data(), 16 * 512, 100, 16, true), 15u * 512);
  EXPECT_EQ(buffer[4 * 512], 104);
  EXPECT_EQ(buffer[5 * 512], 0);
  EXPECT_EQ(buffer[6 * 512], 106);
  EXPECT_EQ(errorOf([&] { stream().ReadSector(buffer.data(), 16 * 512, 100, 16, false); }), ERROR_INVALID_DATA);
  disk->failure = [](uint64_t sector) { return sector == 105 ? ERROR_NOT_READY : 0u; };
  EXPECT_EQ(errorOf([&] { stream().ReadSector(buffer.data(), 16 * 512, 100, 16, true); }), ERROR_NOT_READY);
  EXPECT_EQ(errorOf([&] { stream().ReadSector(buffer.data(), 16 * 512, 100, 16, false); }), ERROR_NOT_READY);
}

// A new drive replaces the open one only after it has opened, so a wrong letter costs the caller
// nothing.
TEST_F(SectorStream, FailedOpenKeepsTheOpenDrive) {
  openCard(1000, 1000);
  EXPECT_EQ(errorOf([&] { stream().OpenDrive('Q'); }), ERROR_NOT_READY);
  EXPECT_EQ(stream().IsOpen(), 1);
  EXPECT_EQ(stream().available(), 1000u);
}

// Before any open and after a close: no read and no geometry, so that nobody divides by a size of 0.
TEST_F(SectorStream, ClosedStreamFailsAsNotReady) {
  std::vector<unsigned char> buffer(512);
  // The first pass relies on the release in SetUp for a stream that was never opened; the second
  // closes one that was.
  for (const bool wasOpen : {false, true}) {
    if (wasOpen) {
      openCard(1000, 1000);
      stream().CloseDrive();
    }
    EXPECT_EQ(stream().IsOpen(), 0);
    EXPECT_EQ(errorOf([&] { stream().ReadSector(buffer.data(), 512, 0, 1, false); }), ERROR_NOT_READY);
    EXPECT_EQ(errorOf([&] { stream().available(); }), ERROR_NOT_READY);
    EXPECT_EQ(errorOf([&] { stream().getNumberOfBytesPerSector(); }), ERROR_NOT_READY);
    EXPECT_EQ(errorOf([&] { stream().getDefaultNumberOfBytesPerSector(); }), ERROR_NOT_READY);
    EXPECT_EQ(errorOf([&] { stream().getTotalClusters(); }), ERROR_NOT_READY);
    EXPECT_EQ(errorOf([&] { stream().getNumberOfSectorsPerCluster(1); }), ERROR_NOT_READY);
    // What the file-system analysis stored is no question to the card.
    stream().setNumberOfSectorsPerCluster(8);
    EXPECT_EQ(stream().getNumberOfSectorsPerCluster(0), 8u);
  }
}

// Every later read, and every question about its geometry: what the card had is no answer.
TEST_F(SectorStream, VanishedImageFailsEveryLaterReadWith21) {
  testsupport::TempDir dir;
  const std::string image = dir.file("card.img");
  testsupport::createImage(image, 4096 * 512);
  // Each range names its first and last sector, both included, and the error. Reading 2000 makes
  // the card vanish, while 300 and 301 are plain defects.
  testsupport::ScopedDrive card('E', image, {{2000, 2000, ERROR_NOT_READY}, {300, 301, ERROR_INVALID_FUNCTION}});
  stream().OpenDrive('E');
  std::vector<unsigned char> buffer(8 * 512);
  EXPECT_EQ(stream().ReadSector(buffer.data(), 8 * 512, 296, 8, true), 6u * 512);  // two defective sectors
  // Defects leave the card present, so the geometry is still answered here.
  EXPECT_EQ(stream().available(), 4096u);
  EXPECT_EQ(errorOf([&] { stream().ReadSector(buffer.data(), 512, 2000, 1, true); }), ERROR_NOT_READY);
  // Sector 0 lies in neither range. It fails because the card stays gone once a read has reported
  // it so.
  EXPECT_EQ(errorOf([&] { stream().ReadSector(buffer.data(), 512, 0, 1, true); }), ERROR_NOT_READY);
  EXPECT_EQ(errorOf([&] { stream().available(); }), ERROR_NOT_READY);
  EXPECT_EQ(errorOf([&] { stream().getNumberOfBytesPerSector(); }), ERROR_NOT_READY);
  EXPECT_EQ(errorOf([&] { stream().getDefaultNumberOfBytesPerSector(); }), ERROR_NOT_READY);
  EXPECT_EQ(errorOf([&] { stream().getNumberOfSectorsPerCluster(1); }), ERROR_NOT_READY);
}

// The image is filled and checked through the file, past the stream, so an offset error shared by
// the stream's reads and writes would still show. The write must be visible in the file while the
// stream is open.
TEST_F(SectorStream, ReadsAndWritesAnImageAtTheRightPlace) {
  testsupport::TempDir dir;
  const std::string image = dir.file("card.img");
  testsupport::createImage(image, 4096 * 512);
  testsupport::writeBytes(image, 777 * 512, std::vector<uint8_t>(512, 0x5A));
  testsupport::ScopedDrive card('E', image);
  stream().OpenDrive('E');
  std::vector<unsigned char> buffer(512);
  stream().ReadSector(buffer.data(), 512, 777, 1, false);
  EXPECT_EQ(buffer, std::vector<unsigned char>(512, 0x5A));
  std::vector<unsigned char> zeros(512, 0);
  EXPECT_EQ(stream().WriteSector(zeros.data(), 512, 777, 1, nullptr), 512u);
  EXPECT_EQ(testsupport::readBytes(image, 777 * 512, 512), std::vector<uint8_t>(512, 0));
}
