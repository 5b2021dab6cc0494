#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/BlockDevices.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

// A sysfs tree as the kernel lays it out: /sys/block/<disk> links into /sys/devices.
class FakeSysfs : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_dir.path() / "block");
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
      std::ofstream(device / partition / "partition") << ++number << "\n";
    }
    fs::create_directory_symlink(device, m_dir.path() / "block" / name);
  }

  std::string sysBlock() const { return (m_dir.path() / "block").string(); }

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
  ASSERT_EQ(volumes.size(), 6u);
  EXPECT_EQ(volumes[2].volumeName, "sda1");
  EXPECT_FALSE(volumes[2].removable);
  for (const auto& volume : volumes) EXPECT_NE(volume.diskName, "loop0");
}

TEST_F(FakeSysfs, LabelComesFromUdevNamesWithEscapes) {
  const fs::path byLabel = m_dir.path() / "by-label";
  fs::create_directories(byLabel);
  fs::create_symlink("../../sdb1", byLabel / "MY\\x20CARD");
  const platform::BlockVolume volume{"sdb1", "sdb", true};
  EXPECT_EQ(platform::blockVolumeLabel(volume, sysBlock(), byLabel.string()), "MY CARD");
}
