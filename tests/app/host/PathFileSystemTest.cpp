// The file system that holds a destination: its nearest existing folder, its kind, its free space
// and whether it lives on the card being rescued.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/host/PathFileSystem.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

using host::DriveType;

// Checks the questions asked about a destination that may not exist yet, each of which starts from
// the nearest folder that does. The first tests need only temporary folders and a table of file
// system kinds. The LoopImage tests need root: they build a card image, attach it to a loop
// device, mount it and ask whether a path below the mount point lies on that card. Image, device
// and mount depend on each other in that order and are undone in reverse.
TEST(PathFileSystem, TheNearestExistingFolderOfAPath) {
  testsupport::TempDir dir;
  const std::string base = dir.path().string();
  fs::create_directories(base + "/a/b");
  std::ofstream(base + "/a/file").put('x');
  fs::create_directory_symlink(base + "/a", base + "/link");
  EXPECT_EQ(host::nearestExistingFolder(base + "/a/b"), base + "/a/b");
  // Two missing levels and the trailing slash are dropped: d, then c, until a/b exists.
  EXPECT_EQ(host::nearestExistingFolder(base + "/a/b/c/d/"), base + "/a/b");
  // An existing file is no folder, so the answer is the one that holds it.
  EXPECT_EQ(host::nearestExistingFolder(base + "/a/file"), base + "/a");
  EXPECT_EQ(host::nearestExistingFolder(base + "/a/file/below"), base + "/a");
  // The link stays in the answer as it was written and is not resolved to base/a/b.
  EXPECT_EQ(host::nearestExistingFolder(base + "/link/b/new"), base + "/link/b");
  EXPECT_EQ(host::nearestExistingFolder("/no/such/folder"), "/");
  // A relative path with no existing part ends at the current folder, as an absolute one ends at
  // the root.
  EXPECT_EQ(host::nearestExistingFolder("no-such-relative-folder/x"), ".");
  EXPECT_EQ(host::nearestExistingFolder(""), "");
}

TEST(PathFileSystem, FreeSpaceIsAskedOfTheNearestExistingFolder) {
  testsupport::SmallDisk disk(1 << 20);
  REQUIRE_SMALL_DISK(disk);
  uint64_t bytes = 0;
  ASSERT_TRUE(host::freeSpaceAvailable(disk.file("not/yet/there"), bytes));
  // The disk is empty, so its whole size of 1 << 20, or 1048576, bytes is free.
  EXPECT_EQ(bytes, 1u << 20);
  EXPECT_FALSE(host::freeSpaceAvailable("", bytes));
}

TEST(PathFileSystem, KindsOfFileSystems) {
  struct Case {
    int64_t magic;
    const char* type;
    const char* source;
    DriveType expected;
  };
  // The magic number alone cannot decide: the six rows with 0x65735546 share it, yet sshfs and
  // rclone are remote while the others are local. There the type's name has to tell, and a FUSE
  // mount with no type at all counts as local.
  const Case cases[] = {
      {0xEF53, "ext4", "/dev/sda1", DriveType::Local},
      {0x01021994, "tmpfs", "tmpfs", DriveType::Local},
      {0x9660, "iso9660", "/dev/sr0", DriveType::CdRom},
      {0x15013346, "udf", "/dev/sr0", DriveType::CdRom},
      {0x6969, "nfs4", "server:/export", DriveType::Remote},
      {0xFF534D42, "cifs", "//server/share", DriveType::Remote},
      {0xFE534D42, "smb3", "//server/share", DriveType::Remote},
      {0x01021997, "9p", "hostshare", DriveType::Remote},
      {0x65735546, "fuse.sshfs", "user@host:/home", DriveType::Remote},
      {0x65735546, "fuse.rclone", "drive:", DriveType::Remote},
      {0x65735546, "fuseblk", "/dev/sdb1", DriveType::Local},          // a USB disk through ntfs-3g
      {0x65735546, "fuse.exfat-fuse", "/dev/sdc1", DriveType::Local},  // or through exfat-fuse
      {0x65735546, "fuse.gocryptfs", "/home/u/.cipher", DriveType::Local},
      {0x65735546, "", "", DriveType::Local},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::driveTypeOfFileSystem(c.magic, c.type, c.source), c.expected) << c.type << " " << c.source;
}

TEST(PathFileSystem, AFolderOfTheTemporaryFolderIsLocal) {
  testsupport::TempDir dir;
  EXPECT_EQ(host::driveTypeOf(dir.file("to/be/made")), DriveType::Local);
  // An empty path has no folder to ask about, so there is no drive type rather than a default one.
  EXPECT_EQ(host::driveTypeOf(""), std::nullopt);
}

namespace {

// An image file attached to a loop device (with its partitions) for the life of a test; what it mounts
// is private to the test process and vanishes with it.
class LoopImage : public testing::Test {
 protected:
  // A skip here keeps the test body from running, but TearDown still runs, which is why it checks
  // what was really set up.
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "skipped: loop devices need root";
    REQUIRE_TOOL("losetup");
    // Must come before any mount, which would otherwise show up in the rest of the system.
    if (!testsupport::enterPrivateMountNamespace()) GTEST_SKIP() << "skipped: cannot make a private mount namespace";
    m_image = m_dir.file("card.img");
    m_mountPoint = m_dir.file("mnt");
    fs::create_directory(m_mountPoint);
  }

  void TearDown() override {
    // The mount goes first because it keeps the loop device in use, and both go before m_dir
    // removes the image and the mount point. MNT_DETACH takes the mount out of the tree even if
    // something still has it open.
    if (m_mounted) umount2(m_mountPoint.c_str(), MNT_DETACH);
    if (!m_device.empty()) testsupport::runCommand("losetup -d " + m_device);
  }

  // Answers false instead of skipping, as a skip inside a helper would return from the helper
  // alone; the test itself has to skip. With partitions set, -P makes the kernel look for a
  // partition table, giving devices such as /dev/loop0p1.
  bool attach(bool partitions) {
    const auto attached = testsupport::runCommand(std::string("losetup -f --show ") + (partitions ? "-P " : "") +
                                                  m_image + " 2>/dev/null");
    if (attached.status != 0) return false;
    // losetup prints the device's name and a line end, which must not get into later commands.
    m_device = attached.output.substr(0, attached.output.find('\n'));
    return true;
  }

  bool mountDevice(const std::string& device, const char* type) {
    // Read-only is enough, since the tests only ask about paths. The result is kept so that
    // TearDown unmounts just what was mounted.
    m_mounted = mount(device.c_str(), m_mountPoint.c_str(), type, MS_RDONLY, nullptr) == 0;
    return m_mounted;
  }

  testsupport::TempDir m_dir;
  std::string m_image;
  std::string m_mountPoint;
  std::string m_device;
  bool m_mounted = false;
};

}  // namespace

// The card's file system is mounted by the kernel (ext2, which every kernel here has: what counts is
// the device, not the file system).
TEST_F(LoopImage, ADestinationOnTheCardLiesOnTheCardAlsoThroughALink) {
  REQUIRE_TOOL("mkfs.ext2");
  testsupport::createImage(m_image, 16 << 20);
  testsupport::runOrFail("mkfs.ext2 -q " + m_image);
  if (!attach(false)) GTEST_SKIP() << "skipped: losetup cannot attach a loop device here";
  if (!mountDevice(m_device, "ext2")) GTEST_SKIP() << "skipped: ext2 cannot be mounted here";

  // Neither folder exists on the new file system, so the question is answered from the mount
  // point.
  const std::string destination = m_mountPoint + "/Pictures/new";
  EXPECT_TRUE(host::isOnDisk(destination, m_image));   // the card as its image file
  EXPECT_TRUE(host::isOnDisk(destination, m_device));  // as its device
  // The link itself lies in the temporary folder, beside the card; what counts is where it leads.
  const std::string link = m_dir.file("link");
  fs::create_directory_symlink(m_mountPoint, link);
  EXPECT_TRUE(host::isOnDisk(link + "/new", m_image));

  EXPECT_FALSE(host::isOnDisk(m_dir.file("beside"), m_image));
  EXPECT_FALSE(host::isOnDisk(m_dir.file("beside"), m_device));
  const std::string otherImage = m_dir.file("other.img");
  testsupport::createImage(otherImage, 1 << 20);
  // An image that is attached to no device holds no destination, nor does one that is missing.
  EXPECT_FALSE(host::isOnDisk(destination, otherImage));
  EXPECT_FALSE(host::isOnDisk(destination, m_dir.file("missing.img")));
  EXPECT_EQ(host::driveTypeOf(destination), DriveType::Local);
}

TEST_F(LoopImage, ADestinationOnAPartitionOfTheCardLiesOnTheCard) {
  REQUIRE_TOOL("sfdisk");
  REQUIRE_TOOL("mkfs.ext2");
  testsupport::createImage(m_image, 32 << 20);
  // One partition from sector 2048, which at 512 bytes a sector is 1 MiB into the image.
  testsupport::runOrFail("echo 'start=2048, type=83' | sfdisk -q " + m_image + " >/dev/null");
  if (!attach(true)) GTEST_SKIP() << "skipped: losetup cannot attach a loop device here";
  const std::string partition = m_device + "p1";
  // The partition's device node may appear a little after losetup returns, so it is given up to 50
  // times 20 ms, one second.
  for (int i = 0; i < 50 && !fs::exists(partition); ++i) usleep(20000);
  if (!fs::exists(partition)) GTEST_SKIP() << "skipped: loop devices get no partitions here";
  testsupport::runOrFail("mkfs.ext2 -q " + partition);
  if (!mountDevice(partition, "ext2")) GTEST_SKIP() << "skipped: ext2 cannot be mounted here";
  // The mounted device is the partition, so the answer has to go from there to the whole device,
  // and from that to its image file.
  EXPECT_TRUE(host::isOnDisk(m_mountPoint + "/new", m_image));
  EXPECT_TRUE(host::isOnDisk(m_mountPoint + "/new", m_device));
  EXPECT_TRUE(host::isOnDisk(m_mountPoint + "/new", partition));
}

TEST_F(LoopImage, AUsbDiskThroughAFuseDriverIsLocal) {
  REQUIRE_TOOL("mkfs.exfat");
  REQUIRE_TOOL("mount.exfat-fuse");
  testsupport::createImage(m_image, 16 << 20);
  testsupport::runOrFail("mkfs.exfat " + m_image + " >/dev/null");
  if (!attach(false)) GTEST_SKIP() << "skipped: losetup cannot attach a loop device here";
  if (testsupport::runCommand("mount.exfat-fuse " + m_device + " " + m_mountPoint + " >/dev/null 2>&1").status != 0)
    GTEST_SKIP() << "skipped: FUSE cannot mount the card here";
  // Mounted by the helper program and not through mountDevice, so TearDown has to be told.
  m_mounted = true;
  EXPECT_EQ(host::driveTypeOf(m_mountPoint + "/new"), DriveType::Local);
  // The kernel sees a FUSE mount here, with the driver between it and the device, and the card
  // must still be recognised behind it.
  EXPECT_TRUE(host::isOnDisk(m_mountPoint + "/new", m_image));
}
