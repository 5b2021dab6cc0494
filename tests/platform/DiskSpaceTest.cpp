// The space of a file system, asked by path (a save's destination, the work folder) or by drive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/DiskSpace.h"
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/ScriptedDisk.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// 1 MiB for the file system and 64 KiB for the file in it. Both are multiples of a 4 KiB page, and
// tmpfs hands out whole pages, so the free space can be compared exactly: 1048576 - 65536 =
// 983040.
constexpr uint64_t kTmpfsBytes = 1 << 20;
constexpr uint64_t kFileBytes = 64 << 10;

// What df, the real reader, says of the file system that holds the path: "size" or "avail".
uint64_t dfBytes(const std::string& path, const std::string& field) {
  // -B1 makes df count in bytes and tail drops its heading line; stoull skips the padding before
  // the number.
  return std::stoull(testsupport::runOrFail("df -B1 --output=" + field + " " + testsupport::shellQuote(path) + " | tail -1"));
}

void expectSameAsDf(const platform::DiskSpace& space, const std::string& folder) {
  EXPECT_EQ(space.total, dfBytes(folder, "size"));
  EXPECT_EQ(space.availableToCaller, dfBytes(folder, "avail"));
}

class TmpfsSpace : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the body can rely on the mount.
    if (!m_fs.mounted()) GTEST_SKIP() << "skipped: a tmpfs cannot be mounted here (needs root)";
    // The temporary stream closes at the end of the statement, so the bytes have reached the file
    // system before a test asks.
    std::ofstream(m_fs.file("taken.bin"), std::ios::binary) << std::string(kFileBytes, 'x');
  }

  testsupport::SmallDisk m_fs{kTmpfsBytes};
};

}  // namespace

TEST_F(TmpfsSpace, IsAskedOfTheNearestExistingFolderOfThePath) {
  const std::string root = m_fs.path().string();
  // Only the first three paths exist. For the others the query has to climb: DCIM/100/new.jpg goes
  // up past two missing folders to the root, and taken.bin/new.jpg has a plain file where a folder
  // is expected.
  for (const std::string& path : {root, root + "/", m_fs.file("taken.bin"), m_fs.file("new.jpg"),
                                  m_fs.file("DCIM/100/new.jpg"), m_fs.file("taken.bin/new.jpg")}) {
    SCOPED_TRACE(path);
    platform::DiskSpace space;
    ASSERT_TRUE(platform::pathDiskSpace(path, space));
    EXPECT_EQ(space.total, kTmpfsBytes);
    EXPECT_EQ(space.availableToCaller, kTmpfsBytes - kFileBytes);
    EXPECT_EQ(space.totalFree, kTmpfsBytes - kFileBytes);
    expectSameAsDf(space, root);
  }
}

TEST(PathDiskSpace, FailsWithTheCodeOfWhatStopsTheQuery) {
  testsupport::TempDir dir;
  // The two links point at each other, so resolving either one ends in a loop and not in a missing
  // name; the query must report that instead of climbing past it to the folder above.
  fs::create_symlink(dir.file("b"), dir.file("a"));
  fs::create_symlink(dir.file("a"), dir.file("b"));
  platform::DiskSpace space;
  EXPECT_FALSE(platform::pathDiskSpace("", space));
  EXPECT_EQ(platform::lastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(platform::pathDiskSpace(dir.file("a") + "/new.jpg", space));
  EXPECT_EQ(platform::lastError(), ERROR_ACCESS_DENIED);
}

TEST(DriveDiskSpace, AnswersADrivesOwnFiguresAndNothingForAVolumeWithoutFileSystem) {
  auto disk = std::make_shared<testsupport::ScriptedDisk>(2048, 512);
  platform::DriveEntry withFigures = testsupport::providedDrive('K', disk);
  // Three different figures, so that a mixed-up field shows. Drive L below has the same disk but
  // is given no figures.
  withFigures.space = platform::DiskSpace{.availableToCaller = 300, .total = 1000, .totalFree = 400};
  testsupport::ScopedDrive figured(withFigures);
  testsupport::ScopedDrive bare(testsupport::providedDrive('L', disk));

  platform::DiskSpace space;
  ASSERT_TRUE(platform::driveDiskSpace('k', space));
  EXPECT_EQ(space.availableToCaller, 300u);
  EXPECT_EQ(space.total, 1000u);
  EXPECT_EQ(space.totalFree, 400u);
  // L is a drive without figures and Z no drive at all; both give the same code.
  for (const char letter : {'L', 'Z'}) {
    EXPECT_FALSE(platform::driveDiskSpace(letter, space)) << letter;
    EXPECT_EQ(platform::lastError(), ERROR_NOT_READY) << letter;
  }
}

// A card the system has mounted (exFAT, through FUSE): the figures of its mounted file system.
TEST(DriveDiskSpace, AnswersTheMountedFileSystemOfABlockDevice) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: loop devices need root";
  REQUIRE_TOOL("losetup");
  REQUIRE_TOOL("mkfs.exfat");
  REQUIRE_TOOL("mount.exfat-fuse");
  testsupport::TempDir dir;
  const std::string image = dir.file("card.img");
  const std::string mountPoint = dir.file("mnt");
  testsupport::createImage(image, 16 << 20);
  testsupport::runOrFail("mkfs.exfat " + image + " >/dev/null");
  fs::create_directory(mountPoint);
  const auto attached = testsupport::runCommand("losetup -f --show " + image + " 2>/dev/null");
  if (attached.status != 0) GTEST_SKIP() << "skipped: losetup cannot attach a loop device here";
  const std::string device = attached.output.substr(0, attached.output.find('\n'));
  // Locals are destroyed in reverse order: the unmount runs first, then this detach, then dir
  // removes the image. Each guard is declared once the step it undoes has succeeded, so a later
  // skip or failed ASSERT, which returns from the test, still cleans up.
  struct Detach {
    std::string device;
    ~Detach() { testsupport::runCommand("losetup -d " + device); }
  } detach{device};
  if (testsupport::runCommand("mount.exfat-fuse " + device + " " + mountPoint + " >/dev/null 2>&1").status != 0)
    GTEST_SKIP() << "skipped: FUSE cannot mount the card here";
  struct Unmount {
    std::string mountPoint;
    ~Unmount() { testsupport::runCommand("umount " + mountPoint); }
  } unmount{mountPoint};
  std::ofstream(mountPoint + "/photo.jpg", std::ios::binary) << std::string(kFileBytes, 'x');
  // Flushes the new file before the figures are read twice, by the query and by df, so that they
  // do not shift in between.
  testsupport::runOrFail("sync");

  platform::DriveEntry drive;
  drive.letter = 'M';
  drive.volumePath = drive.diskPath = device;
  testsupport::ScopedDrive card(drive);
  platform::DiskSpace space;
  ASSERT_TRUE(platform::driveDiskSpace('M', space));
  expectSameAsDf(space, mountPoint);
  EXPECT_LT(space.availableToCaller, space.total);
}
