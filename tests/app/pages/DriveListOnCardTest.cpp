// The drive list over a real card: a FAT32 image on a loop device, mounted as a desktop mounts a
// card. Its row shows the device's size as blockdev reads it, and a refresh leaves the card mounted,
// its files readable and its device held by no descriptor of ours. Loop devices and mounts need root;
// the mount is made in a mount namespace of the test process's own.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/pages/FormatByteSize.h"
#include "app/pages/WizardPage2.h"
#include "tests/app/pages/PageFixture.h"
#include "tests/support/Command.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"

namespace {

namespace fs = std::filesystem;
using testsupport::shellQuote;

// Builds a small FAT32 card, attaches and mounts it, and registers it as drive P before the page
// lists drives. SetUp goes from image to loop device to mount to drive entry, each step needing
// the one before, and TearDown undoes them in reverse. The test then compares the page's row with
// what blockdev reports, and checks through /proc and the mounted photo that listing disturbed
// nothing. Where root, a tool or a mount is not to be had, the test is skipped.
constexpr char kLetter = 'P';
constexpr char kPhoto[] = "a photo that must stay where it is\n";

bool IsMounted(const std::string& mountPoint) {
  std::ifstream mountinfo("/proc/self/mountinfo");
  const std::string table((std::istreambuf_iterator<char>(mountinfo)), {});
  // The spaces on both sides match a whole field of the table, so a mount at /tmp/x/card2 is not
  // taken for /tmp/x/card.
  return table.find(" " + mountPoint + " ") != std::string::npos;
}

// Whether a descriptor of this process refers to the device.
bool HeldByUs(const std::string& device) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", error)) {
    // A link that cannot be read gives an empty path, which does not equal the device, and the
    // loop goes on.
    if (fs::read_symlink(fd.path(), error) == device) return true;
  }
  return false;
}

class DriveListOnACard : public PageFixture<CWizardPage2> {
 protected:
  void SetUp() override {
    // A skip returns from SetUp at once, yet TearDown still runs, so it has to cope with whichever
    // members are still empty.
    if (geteuid() != 0) GTEST_SKIP() << "skipped: a loop device and its mount need root";
    for (const char* tool : {"losetup", "blockdev", "mkfs.fat", "mcopy"}) REQUIRE_TOOL(tool);
    // Must come before the mount, which is then seen only in this process's namespace. The loop
    // device is not covered by it and needs its own detach.
    if (!testsupport::enterPrivateMountNamespace()) GTEST_SKIP() << "skipped: no mount namespace of our own here";
    PageFixture::SetUp();
    const std::string image = m_dir.file("card.img");
    // The temporary stream closes at the end of this statement, so the photo is on disk before
    // mcopy reads it.
    std::ofstream(m_dir.file("PHOTO.JPG")) << kPhoto;
    // -C creates the image file itself, 65536 blocks of 1024 bytes, which is 64 MiB.
    testsupport::runOrFail("mkfs.fat -F 32 -n CANON_DC -C " + shellQuote(image) + " 65536 >/dev/null");
    testsupport::runOrFail("mcopy -i " + shellQuote(image) + " " + shellQuote(m_dir.file("PHOTO.JPG")) + " ::/PHOTO.JPG");
    const auto attached = testsupport::runCommand("losetup -f --show " + shellQuote(image) + " 2>/dev/null");
    if (attached.status != 0) GTEST_SKIP() << "skipped: losetup cannot attach a loop device here";
    // losetup prints the device with a line end, so "/dev/loop0\n" is cut to "/dev/loop0".
    m_device = attached.output.substr(0, attached.output.find('\n'));
    m_mountPoint = m_dir.file("card");
    fs::create_directory(m_mountPoint);
    if (!MountCard()) GTEST_SKIP() << "skipped: neither the kernel's FAT driver nor fusefat can mount the card here";
    platform::DriveEntry drive;
    drive.letter = kLetter;
    // The file system fills the image without a partition table, so volume and disk are the same
    // device.
    drive.volumePath = drive.diskPath = m_device;
    m_drive = std::make_unique<testsupport::ScopedDrive>(drive);
  }

  void TearDown() override {
    m_drive.reset();
    // The mount goes before the loop device under it, which would otherwise still be in use.
    // MNT_DETACH takes it out of the tree even while something holds it busy.
    if (!m_mountPoint.empty() && IsMounted(m_mountPoint)) umount2(m_mountPoint.c_str(), MNT_DETACH);
    if (!m_device.empty()) testsupport::runCommand("losetup -d " + shellQuote(m_device));
    PageFixture::TearDown();
  }

  bool MountCard() {
    if (mount(m_device.c_str(), m_mountPoint.c_str(), "vfat", MS_RDONLY, nullptr) == 0) return true;
    // ENODEV means the kernel knows no vfat, the one failure for which fusefat is tried.
    if (errno != ENODEV || !testsupport::toolAvailable("fusefat")) return false;
    testsupport::runCommand("fusefat -o " + shellQuote("ro,blkdev,fsname=" + m_device) + " " + shellQuote(m_device) +
                            " " + shellQuote(m_mountPoint) + " >/dev/null 2>&1");
    // The mount table decides, not the exit status of fusefat.
    return IsMounted(m_mountPoint);
  }

  int RowOfTheCard() {
    for (int row = 0; row < m_page.m_list.GetItemCount(); ++row) {
      if (m_page.m_list.GetItemData(row) == static_cast<unsigned char>(kLetter)) return row;
    }
    return -1;
  }

  testsupport::TempDir m_dir;
  std::string m_device;
  std::string m_mountPoint;
  std::unique_ptr<testsupport::ScopedDrive> m_drive;
};

TEST_F(DriveListOnACard, ShowsTheDevicesSizeAndLeavesTheCardMountedAndUnlocked) {
  const uint64_t bytes = std::stoull(testsupport::runOrFail("blockdev --getsize64 " + shellQuote(m_device)));
  ASSERT_GT(bytes, 0u);
  // At least one, as the machine's own cards may be listed too; the row is therefore looked up by
  // its letter.
  EXPECT_GE(m_page.RefreshDriveList(), 1);
  const int row = RowOfTheCard();
  ASSERT_GE(row, 0);
  EXPECT_EQ(m_page.m_list.GetItemText(row, 0), "Removable Disk (P:)");
  EXPECT_EQ(m_page.m_list.GetItemText(row, 1), FormatByteSize(bytes));
  // Selected by hand, because the refresh may have chosen another card.
  m_page.m_list.SelectItem(row);
  uint64_t capacity = 0;
  EXPECT_EQ(m_page.GetSelectedDrive(capacity), kLetter);
  EXPECT_EQ(capacity, bytes);

  m_page.OnBnClickedRefresh();
  EXPECT_TRUE(IsMounted(m_mountPoint));
  EXPECT_EQ(testsupport::readTextFile(m_mountPoint + "/PHOTO.JPG"), kPhoto);
  EXPECT_FALSE(HeldByUs(m_device));
}

}  // namespace
