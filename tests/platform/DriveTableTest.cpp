/*
 * Tests the drive table at two levels: parseDriveTable on literal text, whose paths need not
 * exist, and the lookups that read a table file named by the HALVOMEND_DRIVES variable. The file
 * tests share a fixture that writes an image and a one-line table. Each of them sets the table's
 * mode before its first lookup, because the mode decides whether the table is used at all.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Drives.h"
#include "tests/support/TempDir.h"

TEST(DriveTable, ReadsLettersPathsOverridesAndFaults) {
  // Letters may be lower case, a # starts a comment also after the options, and fail may be
  // repeated: 100-199:13 is a range with its code, 5000:21 a range whose first and last are both
  // 5000.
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

TEST(DriveTable, SkipsLinesItCannotReadAndNamesThem) {
  std::vector<std::string> refused;
  const auto drives = platform::parseDriveTable(
      "E /no/colon.img\n"
      "1: /digit.img\n"
      "G: /bad/option.img speed=fast\n"
      "H: /bad/fault.img fail=20-10:13\n"
      "I:\n"
      "\n"
      "J: /good.img\n",
      &refused);
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].letter, 'J');
  ASSERT_EQ(refused.size(), 5u);
  for (size_t i = 0; i < refused.size(); ++i)
    EXPECT_EQ(refused[i].rfind("line " + std::to_string(i + 1) + ": ", 0), 0u) << refused[i];
}

// A sector or cluster size that no card has would have a rescue allocate for it before it fails: it is
// refused when the table is read, with its line and what is wrong named. The sizes cards have are taken.
TEST(DriveTable, RefusesSectorAndClusterSizesNoCardHas) {
  // The accepted rows mark the limits: sectors from 512 to 4096, clusters from 512 to 33554432.
  // 1000 and 3000 lie inside them but are no powers of two. In the row with 4096 and 2048 each
  // size is fine alone, and the pair is refused.
  const struct {
    const char* options;
    const char* named;  // in the refusal; null when the line is taken
  } cases[] = {
      {"sector=4294967295", "sector=4294967295"},
      {"sector=2147483648", "sector=2147483648"},
      {"sector=1000", "sector=1000"},
      {"sector=256", "sector=256"},
      {"sector=8192", "sector=8192"},
      {"sector=0", "sector=0"},
      {"cluster=3000", "cluster=3000"},
      {"cluster=256", "cluster=256"},
      {"cluster=67108864", "cluster=67108864"},
      {"cluster=-1", "cluster=-1"},
      {"sector=4096 cluster=2048", "smaller than a sector"},
      {"sector=512", nullptr},
      {"sector=1024", nullptr},
      {"sector=2048", nullptr},
      {"sector=4096 cluster=4096", nullptr},
      {"cluster=512", nullptr},
      {"cluster=33554432", nullptr},
  };
  for (const auto& c : cases) {
    std::vector<std::string> refused;
    const std::string table = std::string("\n# a card\nE: /card.img ") + c.options + "\n";
    const auto drives = platform::parseDriveTable(table, &refused);
    if (!c.named) {
      EXPECT_EQ(drives.size(), 1u) << c.options;
      EXPECT_TRUE(refused.empty()) << c.options;
      continue;
    }
    EXPECT_TRUE(drives.empty()) << c.options;
    ASSERT_EQ(refused.size(), 1u) << c.options;
    EXPECT_EQ(refused[0].rfind("line 3: ", 0), 0u) << refused[0];
    EXPECT_NE(refused[0].find(c.named), std::string::npos) << refused[0];
  }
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
  // Otherwise later tests in this process would look for a table in a removed folder.
  void TearDown() override { unsetenv("HALVOMEND_DRIVES"); }

  testsupport::TempDir m_dir;
  std::string m_table;
  std::string m_image;
};

TEST_F(DriveTableFile, PutsItsImagesBehindTheirLetters) {
  // The mode of a new file depends on the umask, which may let the group write; 0600 makes sure
  // the table is accepted.
  chmod(m_table.c_str(), 0600);
  EXPECT_TRUE(platform::logicalDriveMask() & (1u << ('K' - 'A')));
  const auto drive = platform::findDrive('K');
  ASSERT_TRUE(drive);
  EXPECT_EQ(drive->volumePath, m_image);
  EXPECT_EQ(platform::driveDisplayName(*drive), "TRIP (K:)");
}

TEST_F(DriveTableFile, IsRefusedWhenOthersCanWriteIt) {
  // 0622 lets the group and others write, 0660 the group alone; either is enough for a refusal.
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

// Read from its file, a line with a sector size no card has gives no drive, and standard error names
// the table and the line.
TEST_F(DriveTableFile, ALineWithASizeNoCardHasIsToldAndLeftOut) {
  std::ofstream(m_table) << "# cards\nK: " << m_image << " sector=4294967295\n";
  chmod(m_table.c_str(), 0600);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(platform::findDrive('K'));
  const std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find(m_table + ", line 2: 'sector=4294967295'"), std::string::npos) << told;
}
