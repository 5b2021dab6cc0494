/*
 * Runs the block device scan, the label lookup and the search for a device's disk against a small
 * sysfs tree in a temporary folder, so the expected lists do not depend on the machine's own
 * disks. The fixture lays out five disks that differ in bus, removable flag and partitions. A test
 * adds whatever further files its question needs, such as dev numbers or a label folder, and
 * passes the tree's block folder to the call. The last test also needs the device numbers of the
 * running system.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/BlockDevices.h"
#include "platform/MountedVolumes.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

// A sysfs tree as the kernel lays it out: /sys/block/<disk> links into /sys/devices.
class FakeSysfs : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_dir.path() / "block");
    // The flag alone does not decide what is removable: sda, sdb and mmcblk0 all say 0, yet the
    // tests expect sdb and mmcblk0, whose paths run through usb1 and mmc_host, among the removable
    // volumes and sda only among the fixed ones.
    addDisk("sda", "pci0000:00/ata1/host0/target0:0:0/0:0:0:0/block/sda", false, {"sda1", "sda2"});
    addDisk("sdb", "pci0000:00/usb1/1-1/host6/block/sdb", false, {"sdb1"});
    addDisk("mmcblk0", "platform/mmc_host/mmc0/mmc0:0001/block/mmcblk0", false, {"mmcblk0p1", "mmcblk0p2"});
    addDisk("sdc", "pci0000:00/ata2/host1/block/sdc", true, {});
    addDisk("loop0", "virtual/block/loop0", false, {});
  }

  void addDisk(const std::string& name, const std::string& devicePath, bool removableFlag,
               const std::vector<std::string>& partitions) {
    const fs::path device = m_dir.path() / "devices" / devicePath;
    fs::create_directories(device);
    std::ofstream(device / "removable") << (removableFlag ? "1\n" : "0\n");
    unsigned number = 0;
    for (const std::string& partition : partitions) {
      fs::create_directories(device / partition);
      // Numbers the partitions from 1 in list order, so sda2 gets 2; numberDisk reads this back as
      // the minor number.
      std::ofstream(device / partition / "partition") << ++number << "\n";
    }
    fs::create_directory_symlink(device, m_dir.path() / "block" / name);
  }

  std::string sysBlock() const { return (m_dir.path() / "block").string(); }

  // The device numbers sysfs gives a disk and its partitions, "MAJOR:MINOR" from minor 0 on.
  void numberDisk(const std::string& name, unsigned major) {
    const fs::path disk = m_dir.path() / "block" / name;
    std::ofstream(disk / "dev") << major << ":0\n";
    for (const auto& child : fs::directory_iterator(disk)) {
      // The children include plain files such as removable; a folder counts as a partition by the
      // partition file in it.
      if (fs::exists(child.path() / "partition"))
        std::ofstream(child.path() / "dev") << major << ":" << readLine(child.path() / "partition") << "\n";
    }
  }

  static std::string readLine(const fs::path& path) {
    std::string line;
    std::getline(std::ifstream(path) >> std::ws, line);
    return line;
  }

  testsupport::TempDir m_dir;
};

TEST_F(FakeSysfs, ListsRemovableVolumesInAStableOrder) {
  const auto volumes = platform::scanBlockVolumes(false, sysBlock());
  ASSERT_EQ(volumes.size(), 4u);
  EXPECT_EQ(volumes[0].volumeName, "mmcblk0p1");
  EXPECT_EQ(volumes[0].diskName, "mmcblk0");
  EXPECT_EQ(volumes[1].volumeName, "mmcblk0p2");
  EXPECT_EQ(volumes[1].diskName, "mmcblk0");
  EXPECT_EQ(volumes[2].volumeName, "sdb1");
  EXPECT_EQ(volumes[2].diskName, "sdb");
  EXPECT_EQ(volumes[3].volumeName, "sdc");  // no partition table: the disk is its own volume
  EXPECT_EQ(volumes[3].diskName, "sdc");
}

TEST_F(FakeSysfs, ListsFixedDisksOnlyWhenAskedAndNeverVirtualOnes) {
  const auto volumes = platform::scanBlockVolumes(true, sysBlock());
  // The four removable volumes plus sda1 and sda2, which sort by name after mmcblk0p2; that puts
  // sda1 at index 2.
  ASSERT_EQ(volumes.size(), 6u);
  EXPECT_EQ(volumes[2].volumeName, "sda1");
  EXPECT_FALSE(volumes[2].removable);
  for (const auto& volume : volumes) EXPECT_NE(volume.diskName, "loop0");
}

TEST_F(FakeSysfs, LabelComesFromUdevNamesWithEscapes) {
  const fs::path byLabel = m_dir.path() / "by-label";
  fs::create_directories(byLabel);
  // The link's target does not exist in the tree; its last part, sdb1, ties the label to the
  // volume. The doubled backslash puts the four characters \x20 into the file name, udev's escape
  // for a space.
  fs::create_symlink("../../sdb1", byLabel / "MY\\x20CARD");
  const platform::BlockVolume volume{"sdb1", "sdb", true};
  EXPECT_EQ(platform::blockVolumeLabel(volume, sysBlock(), byLabel.string()), "MY CARD");
}

TEST_F(FakeSysfs, WithoutALabelTheDiskIsNamedByItsVendorAndModel) {
  const fs::path device = fs::canonical(m_dir.path() / "block" / "sdb");
  fs::create_directories(device / "device");
  std::ofstream(device / "device" / "vendor") << "Generic \n";
  std::ofstream(device / "device" / "model") << "STORAGE DEVICE  \n";
  const fs::path noLabels = m_dir.path() / "by-label";
  EXPECT_EQ(platform::blockVolumeLabel({"sdb1", "sdb", true}, sysBlock(), noLabels.string()), "Generic STORAGE DEVICE");
  std::remove((device / "device" / "vendor").c_str());
  EXPECT_EQ(platform::blockVolumeLabel({"sdb1", "sdb", true}, sysBlock(), noLabels.string()), "STORAGE DEVICE");
  // sdc has neither a label nor a device folder, so there is nothing to build a name from.
  EXPECT_EQ(platform::blockVolumeLabel({"sdc", "sdc", true}, sysBlock(), noLabels.string()), "");
}

// The system's disk is found through its partitions and through the layers of a device mapper.
TEST_F(FakeSysfs, FindsTheDisksThatHoldADevice) {
  numberDisk("sda", 8);
  numberDisk("sdb", 9);
  addDisk("dm-0", "virtual/block/dm-0", false, {});
  numberDisk("dm-0", 254);
  // An entry under slaves names what the mapper device sits on: 254:0 leads to dm-0, from there to
  // sdb1 and so to sdb, and not to dm-0 itself.
  fs::create_directories(m_dir.path() / "devices" / "virtual" / "block" / "dm-0" / "slaves" / "sdb1");
  EXPECT_EQ(platform::disksHoldingDevices({"8:2"}, sysBlock()), (std::set<std::string>{"sda"}));
  EXPECT_EQ(platform::disksHoldingDevices({"8:0"}, sysBlock()), (std::set<std::string>{"sda"}));
  EXPECT_EQ(platform::disksHoldingDevices({"254:0", "8:1"}, sysBlock()), (std::set<std::string>{"sda", "sdb"}));
  EXPECT_TRUE(platform::disksHoldingDevices({"0:31"}, sysBlock()).empty());  // an overlay's own number
}

// Also a removable one: a system started from a USB stick.
TEST_F(FakeSysfs, TheDiskOfTheRunningSystemIsNeverListed) {
  const auto numbers = platform::rootDeviceNumbers();
  ASSERT_FALSE(numbers.empty());
  addDisk("sdr", "pci0000:00/usb2/2-1/host9/block/sdr", true, {"sdr1"});
  const auto listed = [&] {
    int volumes = 0;
    for (const auto& volume : platform::scanBlockVolumes(false, sysBlock())) volumes += volume.diskName == "sdr";
    return volumes;
  };
  EXPECT_EQ(listed(), 1);
  // Gives sdr1 a device number of the running system, which alone turns the disk from listed to
  // hidden; until here sdr1 had no dev file, so the first count is 1.
  std::ofstream(m_dir.path() / "block" / "sdr" / "sdr1" / "dev") << numbers.back() << "\n";
  EXPECT_EQ(listed(), 0);
}
