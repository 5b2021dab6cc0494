/*
 * Opens drives by letter and checks their geometry, their locking and the errors of a failed open.
 * A ScopedDrive puts a memory card, a scripted disk or a path behind a letter for the length of a
 * test, and QzDrive then has to find it there. The cluster size is followed through its sources:
 * an override in the drive entry, the boot sector, a partition, and a fallback when no boot sector
 * can be read. Tests that need mkfs.fat or sfdisk declare so with REQUIRE_TOOL.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

#include "common/QzDrive.h"
#include "common/QzException.h"
#include "platform/ErrorCodes.h"
#include "platform/Volume.h"
#include "tests/support/Command.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/ImageFile.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/ScriptedDisk.h"
#include "tests/support/TempDir.h"
#include "tests/support/Watchdog.h"

using testsupport::ScopedDrive;

namespace {

// Answers 0 when the open succeeds. The drive is gone again before the return, so a successful
// call leaves no lock behind for the next one.
uint32_t openingError(char letter) {
  try {
    QzDrive drive(letter);
  } catch (const QzIOException& error) {
    return static_cast<uint32_t>(error.getErrorCode());
  }
  return 0;
}

}  // namespace

TEST(QzDrive, LowerCaseLetterOpensAndIsKeptAsGiven) {
  ScopedDrive card(testsupport::memoryDrive('E', std::vector<uint8_t>(64 * 512)));
  QzDrive drive('e');
  EXPECT_EQ(drive.getDriveLetter(), 'e');
  EXPECT_EQ(drive.isReady(), 1);
  EXPECT_EQ(drive.getTotalSectors(), 64u);
}

TEST(QzDrive, NoDriveBehindTheLetterIsNotReady) {
  EXPECT_EQ(openingError('Q'), ERROR_NOT_READY);
  EXPECT_EQ(openingError('3'), ERROR_NOT_READY);
  // Where char is signed this letter is a negative number, so a lookup that used it as an index
  // would reach outside its table.
  EXPECT_EQ(openingError('\xC4'), ERROR_NOT_READY);
}

struct SectorSizeCase {
  uint32_t sectorSize;
  uint32_t defaultSize;
};

class DefaultSectorSize : public testing::TestWithParam<SectorSizeCase> {};

// 4096 is the telling case: the default is 512 there as well, so it neither follows the sector
// size nor grows with it.
TEST_P(DefaultSectorSize, Is2048OnlyFor2048ByteSectors) {
  ScopedDrive card(testsupport::providedDrive(
      'E', std::make_shared<testsupport::ScriptedDisk>(128, GetParam().sectorSize)));
  QzDrive drive('E');
  EXPECT_EQ(drive.getNumberOfBytesPerSector(), GetParam().sectorSize);
  EXPECT_EQ(drive.getDefaultNumberOfBytesPerSector(), GetParam().defaultSize);
}

INSTANTIATE_TEST_SUITE_P(Table, DefaultSectorSize,
                         testing::Values(SectorSizeCase{512, 512}, SectorSizeCase{1024, 512},
                                         SectorSizeCase{2048, 2048}, SectorSizeCase{4096, 512}));

// 2097152 sectors of 512 bytes are 1 GiB. Clusters of 32 KiB hold 64 sectors, and 2097152 / 64 =
// 32768.
TEST(QzDrive, ClusterOverrideGivesSectorsPerClusterAndTotalClusters) {
  auto entry = testsupport::providedDrive('E', std::make_shared<testsupport::ScriptedDisk>(2 * 1024 * 1024, 512));
  entry.clusterSize = 32 * 1024;
  ScopedDrive card(entry);
  QzDrive drive('E');
  EXPECT_EQ(drive.getNumberOfSectorsPerCluster(), 64u);
  EXPECT_EQ(drive.getTotalClusters(), 32768u);  // 1 GiB
}

// Sector count and ready state are those found at opening and outlive the handle. A caller
// therefore cannot tell from isReady that the drive was closed; the null device handle shows it.
TEST(QzDrive, GeometrySurvivesClosing) {
  ScopedDrive card(testsupport::memoryDrive('E', std::vector<uint8_t>(100 * 512)));
  QzDrive drive('E');
  ASSERT_NE(drive.getPhysicalDeviceHandle(), nullptr);
  drive.CloseDrive();
  EXPECT_EQ(drive.getPhysicalDeviceHandle(), nullptr);
  EXPECT_EQ(drive.isReady(), 1);
  EXPECT_EQ(drive.getTotalSectors(), 100u);
}

TEST(QzDrive, VolumeIsLockedWhileOpen) {
  ScopedDrive card(testsupport::memoryDrive('E', std::vector<uint8_t>(64 * 512)));
  {
    QzDrive first('E');
    EXPECT_EQ(openingError('E'), ERROR_ACCESS_DENIED);
  }
  EXPECT_EQ(openingError('E'), 0u);  // the last copy unlocked it
}

// Both opens come from this one process, so a lock that counts per process would not be enough.
TEST(QzDrive, ImageFileIsLockedWhileOpen) {
  testsupport::TempDir dir;
  const std::string image = dir.file("card.img");
  testsupport::createImage(image, 1 << 20);
  ScopedDrive card('E', image);
  QzDrive first('E');
  EXPECT_EQ(openingError('E'), ERROR_ACCESS_DENIED);
}

struct ClusterSizeCase {
  const char* mkfs;
  uint32_t bytesPerCluster;
};

class ClusterSizeFromBootSector : public testing::TestWithParam<ClusterSizeCase> {};

TEST_P(ClusterSizeFromBootSector, IsReadFromTheFileSystem) {
  REQUIRE_TOOL("mkfs.fat");
  testsupport::TempDir dir;
  const std::string image = dir.file("card.img");
  testsupport::createImage(image, 64ull << 20);
  testsupport::runOrFail(std::string(GetParam().mkfs) + " " + image + " >/dev/null");
  ScopedDrive card('E', image);
  QzDrive drive('E');
  // The product is compared because mkfs.fat counts in sectors: -s 8 gives 8 * 512 = 4096 bytes
  // and -s 64 gives 32768.
  EXPECT_EQ(drive.getNumberOfSectorsPerCluster() * drive.getNumberOfBytesPerSector(), GetParam().bytesPerCluster);
}

INSTANTIATE_TEST_SUITE_P(Table, ClusterSizeFromBootSector,
                         testing::Values(ClusterSizeCase{"mkfs.fat -F 16 -s 8", 4096},
                                         ClusterSizeCase{"mkfs.fat -F 32 -s 1", 512},
                                         ClusterSizeCase{"mkfs.fat -F 32 -s 64", 32768}));

TEST(QzDrive, ClusterSizeOfAPartitionedImageComesFromItsPartition) {
  REQUIRE_TOOL("mkfs.fat");
  REQUIRE_TOOL("sfdisk");
  testsupport::TempDir dir;
  const std::string image = dir.file("card.img");
  testsupport::createImage(image, 64ull << 20);
  // The partition starts at sector 8192, which is 4 MiB in, and mkfs.fat below must get the same
  // offset. Sector 0 then holds the partition table and no cluster size, so the drive has to
  // follow the table to find the 16.
  testsupport::runOrFail("echo 'start=8192, type=0c' | sfdisk -q " + image);
  testsupport::runOrFail("mkfs.fat -F 32 -s 16 --offset 8192 " + image + " >/dev/null");
  ScopedDrive card('E', image);
  EXPECT_EQ(QzDrive('E').getNumberOfSectorsPerCluster(), 16u);
}

TEST(QzDrive, DamagedBootSectorFallsBackToTheCardStandard) {
  // 4 MiB of zeros: the open must still succeed although there is no boot sector to read.
  ScopedDrive card(testsupport::memoryDrive('E', std::vector<uint8_t>(4ull << 20)));
  EXPECT_EQ(QzDrive('E').getNumberOfSectorsPerCluster(), 16u);  // 8 KiB for a card of up to 8 MiB
}

namespace {

struct NotACardCase {
  const char* name;
  // Creates the object inside the test's temporary folder, or names an existing one, and returns
  // its path.
  std::function<std::string(const testsupport::TempDir& dir)> make;
};

// Without this, googletest prints a parameter of unknown type as raw bytes. It is found through
// the type's namespace, so it has to stay beside NotACardCase.
void PrintTo(const NotACardCase& c, std::ostream* os) { *os << c.name; }

std::string fifoIn(const testsupport::TempDir& dir) {
  const std::string path = dir.file("card.img");
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot stand in a
  // function that returns a string.
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
  return path;
}

// bind creates the socket's file, and closing the descriptor leaves that file in place, which is
// what the test needs. The folder's path must be short enough for sun_path.
std::string socketIn(const testsupport::TempDir& dir) {
  const std::string path = dir.file("card.sock");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  close(fd);
  return path;
}

class NotACard : public testing::TestWithParam<NotACardCase> {};

}  // namespace

// What a drive table may name that is neither a disk nor an image file fails at once with its own
// code, also where an open would wait for ever (a FIFO without a writer); the capacity query answers 0.
TEST_P(NotACard, FailsAtOnceWithItsOwnCode) {
  testsupport::TempDir dir;
  const std::string path = GetParam().make(dir);
  ScopedDrive card('E', path);
  testsupport::Raised opened;
  // Starts at 1 so that the 0 expected below must come from the query.
  uint64_t capacity = 1;
  const double seconds = testsupport::secondsUnderWatchdog(
      std::chrono::seconds(30),
      [&] {
        // raisedBy keeps the error instead of letting it leave the callable, so the capacity query
        // still runs after the failed open. The callable with releaseFifo is there to free an open
        // that hangs on the FIFO.
        opened = testsupport::raisedBy([] { QzDrive drive('E'); });
        capacity = platform::volumeCapacity('E');
      },
      [&] { testsupport::releaseFifo(path); });
  EXPECT_EQ(opened.code, ERROR_BAD_DEVICE);
  // Ties the refusal to one recorded line, which tells it from other errors with the same code. A
  // change to that number fails this test.
  EXPECT_EQ(opened.line, 407u);
  EXPECT_EQ(capacity, 0u);
  RecordProperty("seconds", std::to_string(seconds));
}

INSTANTIATE_TEST_SUITE_P(Table, NotACard,
                         testing::Values(NotACardCase{"fifo", fifoIn},
                                         NotACardCase{"character_device", [](const testsupport::TempDir&) {
                                                        return std::string("/dev/null");
                                                      }},
                                         NotACardCase{"folder", [](const testsupport::TempDir& dir) {
                                                        return dir.path().string();
                                                      }},
                                         NotACardCase{"socket", socketIn}),
                         [](const testing::TestParamInfo<NotACardCase>& param) {
                           // googletest accepts only letters, digits and underscores here, hence
                           // "character_device" with an underscore.
                           return std::string(param.param.name);
                         });
