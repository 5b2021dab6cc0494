/*
 * Builds raw FAT directory entries in memory and checks how they are read, joined into long names
 * and repaired. shortEntry and longNameEntry lay down the bytes, a DirectoryEntryDataControl is
 * put over them, and LongFileName gathers the long-name parts. The view works on the caller's
 * array and not on a copy, so the repair test changes an entry through one view and reads the
 * result through another.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ostream>
#include <string>

#include "fatrescue/DirectoryEntry.h"

namespace {

using Entry = std::array<unsigned char, kDirectoryEntryBytes>;

// A short entry of the given 11 name bytes.
Entry shortEntry(const std::string& name, uint8_t attributes = 0x20) {
  Entry entry{};
  // Copies 11 bytes whatever the string's length, so names have to be passed in full with their
  // padding spaces.
  std::memcpy(entry.data(), name.data(), 11);
  entry[11] = attributes;
  return entry;
}

// A long-name entry holding up to 13 characters of the name (ASCII), NUL-terminated and 0xFFFF-padded.
Entry longNameEntry(const std::string& part, uint8_t checksum) {
  Entry entry{};
  entry[11] = 0x0F;
  entry[13] = checksum;
  // The 13 UTF-16 units lie in runs of 5, 6 and 2, around the attribute, checksum and cluster
  // fields.
  static constexpr int kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (size_t i = 0; i < 13; ++i) {
    // A part of 4 characters gets its NUL at index 4 and 0xFFFF from 5 to 12; a full part of 13
    // gets neither.
    const uint16_t unit = i < part.size() ? static_cast<unsigned char>(part[i]) : i == part.size() ? 0 : 0xFFFF;
    entry[kOffsets[i]] = static_cast<unsigned char>(unit);
    entry[kOffsets[i] + 1] = static_cast<unsigned char>(unit >> 8);
  }
  return entry;
}

std::string nameOf(Entry& entry) { return DirectoryEntryDataControl(entry.data()).getShortName().text(); }

}  // namespace

TEST(DirectoryEntry, ShortNameShowsTheDeletedMarkAsE) {
  Entry live = shortEntry("DSC00012JPG");
  Entry noExtension = shortEntry("README     ");
  Entry deleted = shortEntry("\xE5SC00012JPG");
  // The literal is split because B and C are hex digits and would be read as part of the escape. A
  // stored 0x05 stands for a real first byte 0xE5, which would otherwise mark the entry as
  // deleted.
  Entry realE5 = shortEntry("\x05" "BC     TXT");
  EXPECT_EQ(nameOf(live), "DSC00012.JPG");
  EXPECT_EQ(nameOf(noExtension), "README");
  EXPECT_EQ(nameOf(deleted), "ESC00012.JPG");
  EXPECT_TRUE(DirectoryEntryDataControl(deleted.data()).isDeleted());
  EXPECT_EQ(nameOf(realE5), "\xE5" "BC.TXT");
  EXPECT_FALSE(DirectoryEntryDataControl(realE5.data()).isDeleted());
}

TEST(DirectoryEntry, FirstClusterTakesTheHighHalfOnlyOnFAT32) {
  Entry entry = shortEntry("FILE    BIN");
  entry[20] = 0x01;  // high half 1
  entry[26] = 0x34;
  entry[27] = 0x12;
  entry[28] = 0x10;
  entry[31] = 0x80;
  const DirectoryEntryDataControl view(entry.data());
  EXPECT_EQ(view.getFirstCluster(true), 0x11234u);
  EXPECT_EQ(view.getFirstCluster(false), 0x1234u);
  // Bit 31 is set, so a size held as a signed 32-bit number would come out negative.
  EXPECT_EQ(view.getFileSize(), 0x80000010u);
}

TEST(DirectoryEntry, LongNameIsBuiltFromEntriesStoredLastPartFirst) {
  const std::string name = "A long name of twenty-nine.jpg";  // three entries
  LongFileName longName;
  // The 30 characters split into 13, 13 and 4, and the part of 4 goes in first.
  for (int part = 2; part >= 0; --part) {
    Entry entry = longNameEntry(name.substr(part * 13, 13), 0x42);
    longName.prepend(DirectoryEntryDataControl(entry.data()));
  }
  EXPECT_EQ(longName.ansi(), name);
  EXPECT_EQ(longName.checksum(), 0x42);

  // A part of another checksum starts a new name.
  Entry other = longNameEntry("other.txt", 0x43);
  longName.prepend(DirectoryEntryDataControl(other.data()));
  EXPECT_EQ(longName.ansi(), "other.txt");
  longName.clear();
  EXPECT_TRUE(longName.empty());
}

TEST(DirectoryEntry, ChecksumOfADeletedEntryUsesTheGivenFirstByte) {
  Entry deleted = shortEntry("\xE5" "ELETE~1TXT");
  Entry live = shortEntry("DELETE~1TXT");
  const auto restored = DirectoryEntryDataControl(deleted.data()).checksumName('D');
  // Passing 0 keeps the stored first byte, here 'D', so both sums cover the same 11 bytes.
  EXPECT_EQ(shortNameChecksum(restored), shortNameChecksum(DirectoryEntryDataControl(live.data()).checksumName(0)));
  EXPECT_NE(shortNameChecksum(restored), shortNameChecksum(DirectoryEntryDataControl(deleted.data()).checksumName(0xE5)));
}

namespace {

struct RepairCase {
  std::string name;  // 11 bytes as on the card
  std::string repaired;
  bool staysDeleted;
};

void PrintTo(const RepairCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class NameRepair : public testing::TestWithParam<RepairCase> {};

}  // namespace

TEST_P(NameRepair, LeavesANameThePCCanCreate) {
  Entry entry = shortEntry(GetParam().name);
  DirectoryEntryDataControl view(entry.data());
  view.repairName();
  EXPECT_EQ(nameOf(entry), GetParam().repaired);
  EXPECT_EQ(view.isDeleted(), GetParam().staysDeleted);
}

// A bad base name is blanked and the extension kept; when no extension is left either, DAT takes
// its place. A deleted entry keeps its 0xE5 mark, so its blanked base still reads as E.
INSTANTIATE_TEST_SUITE_P(
    Names, NameRepair,
    testing::Values(RepairCase{"A<B     JPG", ".JPG", false},     // named by its extension alone
                    RepairCase{"A<B     J|G", ".DAT", false},     // both parts bad
                    RepairCase{"PHOTO   J|G", "PHOTO", false},    // only the extension goes
                    RepairCase{"CON     TXT", ".TXT", false},     // a device name with an extension
                    RepairCase{"CON        ", ".DAT", false},
                    RepairCase{"\xE5<B     JPG", "E.JPG", true},  // deleted ones stay deleted
                    RepairCase{"\xE5HO|O   J|G", "E.DAT", true},
                    RepairCase{"\xE5HOTO   J?G", "EHOTO", true}));
