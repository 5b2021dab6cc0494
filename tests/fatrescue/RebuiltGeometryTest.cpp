// The FAT12/16/32 engine on cards whose boot sector is gone or lies: the geometry rebuilt from the
// FAT copies or the card's size, the checks that keep a rebuilt geometry from being believed on a
// card that is no camera's, and the bounds on what the card's sizes may make the engine read.
#include <gtest/gtest.h>

#include <string>

#include "fatrescue/StdFATRescue.h"
#include "tests/fatrescue/CardChecks.h"
#include "tests/fatrescue/CardTree.h"
#include "tests/fatrescue/EngineRun.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"

using namespace fattest;

namespace {

constexpr uint64_t MiB = 1ull << 20;
constexpr uint32_t kSector = 512;

void zeroSector(FatImage& card, uint64_t sector) { card.patch(sector * kSector, std::vector<uint8_t>(kSector, 0)); }

struct RebuildCase {
  std::string name;
  FormatOptions format;
  bool indexFile;  // the camera's index file first in the root
  E_RESCUE_LEVEL level;
};

void PrintTo(const RebuildCase& c, std::ostream* out) { *out << c.name; }

class ZeroedBootSector : public CardTest<testing::TestWithParam<RebuildCase>> {};

}  // namespace

// The boot sector (and a FAT32 volume's backup of it) is zeroed; the partition table stays. The two
// FAT copies found near the card's start give the geometry back.
TEST_P(ZeroedBootSector, GeometryComesBackFromTheFATCopies) {
  FatImage card(m_dir.file("card.img"), GetParam().format);
  if (GetParam().indexFile) card.copyIn("KORVALIN.IND", 0);
  fillCardTree(card);
  if (card.layout().fatBits == 32) card.allocateAfter(70000);
  if (card.layout().fatBits == 32) card.copyIn("DCIM/100CANON/FAR.JPG", 3000);  // a cluster above 65535
  const std::string intact = sleuthKitListing(card);
  const auto contents = sleuthKitContents(card);
  zeroSector(card, card.partitionStart());
  if (card.layout().fatBits == 32) zeroSector(card, card.partitionStart() + 6);
  const EngineRun run = analyzeUnchanged(card.path());
  EXPECT_EQ(run.level, GetParam().level);
  if (GetParam().level == RESCUE_LEVEL_NONE) {
    EXPECT_TRUE(run.records.empty());
    return;
  }
  EXPECT_EQ(engineListing(run), intact);
  expectContents(run, card.path(), contents);
  if (card.layout().fatBits == 32) {
    ASSERT_TRUE(run.named("FAR.JPG"));
    EXPECT_GT(run.named("FAR.JPG")->startPosition, 65535u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cards, ZeroedBootSector,
    testing::Values(
        RebuildCase{"Fat16At249",
                    {.imageBytes = 40 * MiB, .partitionStart = 249, .partitionType = 0x06, .fatBits = 16, .sectorsPerCluster = 4},
                    true, RESCUE_LEVEL_FAT_VALID_ENTRIES},
        // A rebuilt parameter block on a small card is believed only under a camera's root.
        RebuildCase{"Fat16At249WithoutIndexFile",
                    {.imageBytes = 40 * MiB, .partitionStart = 249, .partitionType = 0x06, .fatBits = 16, .sectorsPerCluster = 4},
                    false, RESCUE_LEVEL_NONE},
        // The second FAT copy must lie within the first half percent of the card.
        RebuildCase{"Fat32At8192",
                    {.imageBytes = 1024 * MiB, .partitionStart = 8192, .partitionType = 0x0C, .fatBits = 32, .sectorsPerCluster = 8},
                    false, RESCUE_LEVEL_FAT_VALID_ENTRIES}));

namespace {

using Card = CardTest<>;

// A card holding a partition table and nothing else, of the given bytes.
std::string emptyPartitionedCard(const testsupport::TempDir& dir, uint64_t bytes) {
  const std::string path = dir.file("card.img");
  testsupport::createImage(path, bytes);
  testsupport::runOrFail("echo 'start=2048, type=6' | sfdisk -q " + testsupport::shellQuote(path) + " >/dev/null");
  return path;
}

}  // namespace

// Without a valid boot sector or FAT copy a card is analysed only up to 200 MiB, counted as the
// bytes up to and including its last sector.
TEST_F(Card, SmallCardGateCountsTheLastSector) {
  EXPECT_EQ(analyzeUnchanged(emptyPartitionedCard(m_dir, 0xC800000)).level, RESCUE_LEVEL_FAT_UNSURE);
  EXPECT_EQ(analyzeUnchanged(emptyPartitionedCard(m_dir, 0xC800000 + kSector)).level, RESCUE_LEVEL_NONE);
}

namespace {

struct BoundCase {
  std::string name;
  uint64_t imageBytes;
  int sectorsPerCluster;
  uint32_t fatSectors;
};

void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }

class FATSizeBound : public CardTest<testing::TestWithParam<BoundCase>> {};

}  // namespace

// A valid boot sector whose FAT size no card can hold ends the analysis at level 0 without reading
// or allocating the FAT.
TEST_P(FATSizeBound, IsInvalidData) {
  FatImage card(m_dir.file("card.img"), {.imageBytes = GetParam().imageBytes, .fatBits = 32, .sectorsPerCluster = GetParam().sectorsPerCluster});
  card.copyIn("IMG_0001.JPG", 10000);
  const uint32_t sectors = GetParam().fatSectors;
  card.patch(36, {static_cast<uint8_t>(sectors), static_cast<uint8_t>(sectors >> 8), static_cast<uint8_t>(sectors >> 16),
                  static_cast<uint8_t>(sectors >> 24)});
  const EngineRun run = analyzeUnchanged(card.path());
  EXPECT_EQ(run.level, RESCUE_LEVEL_NONE);
  EXPECT_TRUE(run.records.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FATSizeBound,
    testing::Values(BoundCase{"RegionPastTheCard", 64 * MiB, 1, 0x00100000},
                    // 2^28 + 128 entries: two copies of 1 GiB, within a card of 3 GiB
                    BoundCase{"MoreEntriesThanAnyFAT", 3072 * MiB, 8, (1u << 21) + 1}));
