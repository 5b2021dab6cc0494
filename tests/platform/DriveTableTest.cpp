#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "platform/Drives.h"
#include "tests/support/TempDir.h"

TEST(DriveTable, ReadsLettersPathsOverridesAndFaults) {
  const auto drives = platform::parseDriveTable(
      "# test cards\n"
      "e: /cards/one.img sector=2048 cluster=32768 label=HOLIDAY\n"
      "F: /cards/two.img fail=100-199:13 fail=5000:21   # vanishes at 5000\n");
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].letter, 'E');
  EXPECT_EQ(drives[0].volumePath, "/cards/one.img");
  EXPECT_EQ(drives[0].diskPath, "/cards/one.img");
  EXPECT_TRUE(drives[0].image);
  EXPECT_EQ(drives[0].sectorSize, 2048u);
  EXPECT_EQ(drives[0].clusterSize, 32768u);
  EXPECT_EQ(drives[0].label, "HOLIDAY");
  ASSERT_EQ(drives[1].faults.size(), 2u);
  EXPECT_EQ(drives[1].faults[0].first, 100u);
  EXPECT_EQ(drives[1].faults[0].last, 199u);
  EXPECT_EQ(drives[1].faults[0].code, 13u);
  EXPECT_EQ(drives[1].faults[1].first, 5000u);
  EXPECT_EQ(drives[1].faults[1].last, 5000u);
  EXPECT_EQ(drives[1].faults[1].code, 21u);
}

TEST(DriveTable, SkipsLinesItCannotRead) {
  const auto drives = platform::parseDriveTable(
      "E /no/colon.img\n"
      "1: /digit.img\n"
      "G: /bad/option.img speed=fast\n"
      "H: /bad/fault.img fail=20-10:13\n"
      "I:\n"
      "J: /good.img\n");
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].letter, 'J');
}

class DriveTableFile : public testing::Test {
 protected:
  void SetUp() override {
    m_table = m_dir.file("drives");
    m_image = m_dir.file("card.img");
    std::ofstream(m_image) << std::string(4096, '\0');
    std::ofstream(m_table) << "K: " << m_image << " label=TRIP\n";
    setenv("HALVOMEND_DRIVES", m_table.c_str(), 1);
  }
  void TearDown() override { unsetenv("HALVOMEND_DRIVES"); }

  testsupport::TempDir m_dir;
  std::string m_table;
  std::string m_image;
};

TEST_F(DriveTableFile, PutsItsImagesBehindTheirLetters) {
  chmod(m_table.c_str(), 0600);
  EXPECT_TRUE(platform::logicalDriveMask() & (1u << ('K' - 'A')));
  const auto drive = platform::findDrive('K');
  ASSERT_TRUE(drive);
  EXPECT_EQ(drive->volumePath, m_image);
  EXPECT_EQ(platform::driveDisplayName(*drive), "TRIP (K:)");
}

TEST_F(DriveTableFile, IsRefusedWhenOthersCanWriteIt) {
  chmod(m_table.c_str(), 0622);
  EXPECT_FALSE(platform::findDrive('K'));
  chmod(m_table.c_str(), 0660);
  EXPECT_FALSE(platform::findDrive('K'));
}

TEST_F(DriveTableFile, MissingImageIsNoDrive) {
  chmod(m_table.c_str(), 0600);
  std::remove(m_image.c_str());
  EXPECT_FALSE(platform::logicalDriveMask() & (1u << ('K' - 'A')));
}
