// The boot-sector tests on sectors written by mkfs.fat and mkfs.exfat, each changed in one field.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fatrescue/BootRecords.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/TempDir.h"

namespace {

// One overwrite at an offset from the start of the sector. The copy has no bounds check, so offset
// plus length must stay within the kBootRecordBytes read from the image.
struct Patch {
  unsigned offset;
  std::vector<uint8_t> bytes;  // little-endian
};

struct BootSectorCase {
  const char* name;
  const char* base;  // "fat16", "fat32" or "exfat"
  std::vector<Patch> patches;
  int valid;
  // The sector size handed to the check as the card's own; the sector may name another.
  // fat16_on_2048_byte_sectors passes 2048 with an unchanged sector and expects a refusal.
  uint32_t defaultSectorSize = 512;
};

// gtest finds this overload by the argument's type and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const BootSectorCase& c, std::ostream* os) { *os << c.name; }

std::vector<uint8_t> le32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

std::vector<uint8_t> le16(uint32_t value) { return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}; }

// Each case patches its own copy of a sector the tools wrote and puts it through the check. The
// unpatched "as_made" cases must pass: they show that a refusal elsewhere comes from the changed
// field and not from the base sector.
class BootSectorTests : public testing::TestWithParam<BootSectorCase> {
 protected:
  // One boot sector of each kind, made once by the real tools.
  static void SetUpTestSuite() {
    // Without both tools the map stays empty, and the test looks at just that to skip its cases.
    if (!testsupport::toolAvailable("mkfs.fat") || !testsupport::toolAvailable("mkfs.exfat")) return;
    testsupport::TempDir dir;
    // The sizes matter. FAT32 needs at least 65525 clusters, which 64 MiB gives at one 512-byte
    // sector each (131072 sectors before the overhead). The exFAT size fixes the layout behind the
    // limits 28/29 and 2079/2080 in the cases below, so a change here means working those out
    // again.
    const std::map<std::string, std::pair<uint64_t, std::string>> tools{
        {"fat16", {32ull << 20, "mkfs.fat -F 16"}},
        {"fat32", {64ull << 20, "mkfs.fat -F 32 -s 1"}},
        {"exfat", {16ull << 20, "mkfs.exfat"}}};
    for (const auto& [kind, tool] : tools) {
      const std::string image = dir.file(kind + ".img");
      testsupport::createImage(image, tool.first);
      testsupport::runOrFail(tool.second + " " + testsupport::shellQuote(image) + " >/dev/null");
      s_sectors[kind] = testsupport::readBytes(image, 0, kBootRecordBytes);
    }
  }

  static std::map<std::string, std::vector<uint8_t>> s_sectors;
};

std::map<std::string, std::vector<uint8_t>> BootSectorTests::s_sectors;

}  // namespace

TEST_P(BootSectorTests, AcceptOnlyWhatTheRulesAllow) {
  const BootSectorCase& c = GetParam();
  if (s_sectors.empty()) GTEST_SKIP() << "skipped: mkfs.fat or mkfs.exfat is not installed";
  std::vector<uint8_t> sector = s_sectors.at(c.base);
  for (const Patch& patch : c.patches) std::memcpy(sector.data() + patch.offset, patch.bytes.data(), patch.bytes.size());
  const std::string base = c.base;
  if (base == "exfat") {
    BSRData bsr;
    std::memcpy(bsr.sector, sector.data(), kBootRecordBytes);
    // The verdict is both returned and kept in the record's valid field, and the two must agree.
    EXPECT_EQ(bsr.check(c.defaultSectorSize), c.valid);
    EXPECT_EQ(bsr.valid, c.valid);
  } else {
    PBRData pbr;
    std::memcpy(pbr.sector, sector.data(), kBootRecordBytes);
    const bool fat32 = base == "fat32";
    EXPECT_EQ(fat32 ? pbr.checkFAT32(c.defaultSectorSize) : pbr.checkFAT12Or16(c.defaultSectorSize), c.valid);
    // A sector is never both.
    EXPECT_EQ(fat32 ? pbr.checkFAT12Or16(c.defaultSectorSize) : pbr.checkFAT32(c.defaultSectorSize), 0);
  }
}

// Several limits are tested on both sides. A FAT of 28 sectors holds 28 x 128 = 3584 four-byte
// entries and one of 29 holds 3712, so the volume as made needs more than 3584, its two reserved
// entries included. Cluster shift 16 on top of sector shift 9 gives 2^25 bytes, or 32 MiB; 17
// doubles that. The heap may start at 2080, the first sector after the FAT, but not at 2079. The
// volume length at 0x48 is 64 bits wide, hence its two patches of 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Fields, BootSectorTests,
    testing::Values(
        BootSectorCase{"fat16_as_made", "fat16", {}, 1},
        BootSectorCase{"fat16_jump_e9", "fat16", {{0x00, {0xE9}}}, 1},
        BootSectorCase{"fat16_no_jump", "fat16", {{0x00, {0x00}}}, 0},
        BootSectorCase{"fat16_one_fat", "fat16", {{0x10, {1}}}, 0},
        BootSectorCase{"fat16_511_root_entries", "fat16", {{0x11, le16(511)}}, 0},
        BootSectorCase{"fat16_no_boot_signature", "fat16", {{0x26, {0x28}}}, 0},
        BootSectorCase{"fat16_no_fat_size", "fat16", {{0x16, le16(0)}}, 0},
        BootSectorCase{"fat16_no_sectors_per_cluster", "fat16", {{0x0D, {0}}}, 0},
        BootSectorCase{"fat16_on_2048_byte_sectors", "fat16", {}, 0, 2048},
        BootSectorCase{"fat32_as_made", "fat32", {}, 1},
        BootSectorCase{"fat32_1024_byte_sectors", "fat32", {{0x0B, le16(1024)}}, 0},
        BootSectorCase{"fat32_2048_byte_sectors_on_such_a_card", "fat32", {{0x0B, le16(2048)}}, 1, 2048},
        BootSectorCase{"fat32_root_entries", "fat32", {{0x11, le16(512)}}, 0},
        BootSectorCase{"fat32_no_boot_signature", "fat32", {{0x42, {0x28}}}, 0},
        BootSectorCase{"fat32_root_cluster_1", "fat32", {{0x2C, le32(1)}}, 0},
        BootSectorCase{"fat32_root_cluster_past_the_clusters", "fat32", {{0x2C, le32(0xFFFFFFFF)}}, 0},
        BootSectorCase{"fat32_fat16_size_set", "fat32", {{0x16, le16(1)}}, 0},
        BootSectorCase{"fat32_no_fat_size", "fat32", {{0x24, le32(0)}}, 0},
        BootSectorCase{"fat32_no_signature", "fat32", {{0x1FE, le16(0)}}, 0},
        BootSectorCase{"exfat_as_made", "exfat", {}, 1},
        BootSectorCase{"exfat_jump", "exfat", {{0x02, {0x91}}}, 0},
        BootSectorCase{"exfat_eighth_name_byte_is_not_compared", "exfat", {{0x0A, {'X'}}}, 1},
        BootSectorCase{"exfat_other_name", "exfat", {{0x03, {'F', 'A', 'T', '3', '2'}}}, 0},
        BootSectorCase{"exfat_must_be_zero", "exfat", {{0x20, {1}}}, 0},
        BootSectorCase{"exfat_sector_shift_8", "exfat", {{0x6C, {8}}}, 0},
        BootSectorCase{"exfat_sector_shift_13", "exfat", {{0x6C, {13}}}, 0},
        BootSectorCase{"exfat_sector_shift_beyond_any_word", "exfat", {{0x6C, {200}}}, 0},
        BootSectorCase{"exfat_512_byte_sectors_on_a_2048_byte_card", "exfat", {}, 0, 2048},
        BootSectorCase{"exfat_clusters_of_32_mib", "exfat", {{0x6D, {16}}}, 1},
        BootSectorCase{"exfat_clusters_above_32_mib", "exfat", {{0x6D, {17}}}, 0},
        BootSectorCase{"exfat_no_clusters", "exfat", {{0x5C, le32(0)}}, 0},
        // (count + 2) x 4 wraps to 4 bytes in 32 bits.
        BootSectorCase{"exfat_fat_too_short_for_every_cluster", "exfat", {{0x5C, le32(0xFFFFFFFF)}}, 0},
        BootSectorCase{"exfat_fat_one_sector_short", "exfat", {{0x54, le32(28)}}, 0},
        BootSectorCase{"exfat_fat_just_long_enough", "exfat", {{0x54, le32(29)}}, 1},
        BootSectorCase{"exfat_fat_offset_23", "exfat", {{0x50, le32(23)}}, 0},
        BootSectorCase{"exfat_fat_offset_24", "exfat", {{0x50, le32(24)}}, 1},
        BootSectorCase{"exfat_no_fats", "exfat", {{0x6E, {0}}}, 0},
        // FatOffset + FatLength wraps below the heap in 32 bits.
        BootSectorCase{"exfat_fat_longer_than_the_card", "exfat", {{0x54, le32(0xFFFFFFFF)}}, 0},
        BootSectorCase{"exfat_heap_inside_the_fat", "exfat", {{0x58, le32(2079)}}, 0},
        BootSectorCase{"exfat_heap_right_after_the_fat", "exfat", {{0x58, le32(2080)}}, 1},
        BootSectorCase{"exfat_volume_below_1_mib", "exfat", {{0x48, le32(2047)}, {0x4C, le32(0)}}, 0},
        BootSectorCase{"exfat_volume_of_1_mib", "exfat", {{0x48, le32(2048)}, {0x4C, le32(0)}}, 1},
        BootSectorCase{"exfat_root_cluster_1", "exfat", {{0x60, le32(1)}}, 0}),
    [](const testing::TestParamInfo<BootSectorCase>& param) { return std::string(param.param.name); });

TEST(MBRData, KnowsTheFATExFATAndExtendedTypesOnly) {
  MBRData mbr;
  // Maps the type byte written to the value getPartitionType must give back; 0 means a type it
  // does not know, as for 0x0E and 0x83.
  const std::map<uint8_t, uint32_t> types{{0x01, 0x01}, {0x04, 0x04}, {0x05, 0x05}, {0x06, 0x06}, {0x07, 0x07},
                                          {0x0B, 0x0B}, {0x0C, 0x0C}, {0x0E, 0},    {0x0F, 0x0F}, {0x83, 0}};
  for (const auto& [raw, known] : types) {
    mbr.setPartition(raw, 2048);
    EXPECT_EQ(mbr.getPartitionType(), known) << "type " << int{raw};
    EXPECT_EQ(mbr.isFAT32(), raw == 0x0B || raw == 0x0C);
  }
}

TEST(MBRData, IsValidWithSignatureAndAPartitionStart) {
  MBRData mbr;
  mbr.setPartition(0x0C, 0);
  mbr.sector[0x1FE] = 0x55;
  mbr.sector[0x1FF] = 0xAA;
  // The signature is in place, so the start sector of 0 alone causes this refusal.
  EXPECT_EQ(mbr.check(), 0);
  // A start with its top bit set must stay unsigned; as a signed 32-bit number it would be
  // negative. This second call must also leave the signature bytes alone, or the check after it
  // would fail.
  mbr.setPartition(0x0C, 0x80000001);
  EXPECT_EQ(mbr.check(), 1);
  EXPECT_EQ(mbr.getPartitionStartLBA(), 0x80000001u);
  mbr.sector[0x1FF] = 0;
  EXPECT_EQ(mbr.check(), 0);
}

TEST(PBRData, ClusterCountIsOneBelowTheQuotientAboveOne) {
  struct Case {
    uint32_t totalSectors16, totalSectors32, sectorsPerCluster, clusters;
  };
  // A 16-bit total other than 0 wins: 8 sectors at 4 a cluster make 2, less one is 1, and the 1000
  // is ignored. When it is 0 the 32-bit total counts: 1000 / 4 = 250, less one is 249. A quotient
  // of 1 or 0 stays as it is, and 0 sectors per cluster must give 0 rather than a division by
  // zero.
  for (const Case& c : {Case{100, 0, 0, 0}, Case{100, 0, 1, 99}, Case{1, 0, 1, 1}, Case{0, 0, 1, 0},
                        Case{0, 1000, 4, 249}, Case{8, 1000, 4, 1}}) {
    PBRData pbr;
    std::memcpy(pbr.sector + 0x13, le16(c.totalSectors16).data(), 2);
    std::memcpy(pbr.sector + 0x20, le32(c.totalSectors32).data(), 4);
    pbr.sector[0x0D] = static_cast<unsigned char>(c.sectorsPerCluster);
    EXPECT_EQ(pbr.getClusterCount(), c.clusters) << c.totalSectors16 << "/" << c.totalSectors32 << "/"
                                                 << c.sectorsPerCluster;
  }
}
