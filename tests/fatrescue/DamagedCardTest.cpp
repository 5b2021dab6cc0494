// The FAT12/16/32 engine on damaged cards: each card is made intact by mkfs.fat and mtools, The Sleuth
// Kit reads the intact card, then the card is damaged and the engine must list what the intact card
// held, as far as the damage leaves it knowable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fatrescue/StdFATRescue.h"
#include "tests/fatrescue/CardChecks.h"
#include "tests/fatrescue/CardTree.h"
#include "tests/fatrescue/EngineRun.h"
#include "tests/fatrescue/Listing.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/TempDir.h"

using namespace fattest;

namespace {

constexpr uint64_t MiB = 1ull << 20;
constexpr uint32_t kSector = 512;

void zeroBytes(FatImage& card, uint64_t offset, uint64_t length) { card.patch(offset, std::vector<uint8_t>(length, 0)); }

void zeroRootDirectory(FatImage& card) {
  const VolumeLayout& layout = card.layout();
  if (layout.fatBits == 32) {
    zeroBytes(card, layout.clusterOffset(layout.rootCluster), layout.clusterBytes());
  } else {
    zeroBytes(card, layout.rootDirectoryOffset(), layout.rootEntries * 32ull);
  }
}

void markFirstFATDirty(FatImage& card) {
  card.setFATEntry(0, 1, card.layout().fatBits == 32 ? 0x07FFFFFF : 0x7FFF);
}

const FormatOptions kFat16{.imageBytes = 24 * MiB, .partitionStart = 2048, .partitionType = 0x06, .fatBits = 16,
                           .sectorsPerCluster = 4};
const FormatOptions kFat32{.imageBytes = 40 * MiB, .fatBits = 32, .sectorsPerCluster = 1};

struct DamageCase {
  std::string name;
  FormatOptions format;
  std::function<void(FatImage&)> build;
  std::function<void(FatImage&)> damage;
  E_RESCUE_LEVEL level;
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

void photosOnly(FatImage& card) { fillCardTree(card, {.fragmented = false, .deletions = false}); }
void unfragmented(FatImage& card) { fillCardTree(card, {.fragmented = false}); }
void wholeTree(FatImage& card) { fillCardTree(card); }

class DamagedCard : public CardTest<testing::TestWithParam<DamageCase>> {};

}  // namespace

TEST_P(DamagedCard, ListsWhatTheIntactCardHeld) {
  FatImage card(m_dir.file("card.img"), GetParam().format);
  GetParam().build(card);
  const std::string intact = sleuthKitListing(card);
  const auto contents = sleuthKitContents(card);
  GetParam().damage(card);
  const EngineRun run = analyzeUnchanged(card.path());
  EXPECT_EQ(run.level, GetParam().level);
  EXPECT_EQ(engineListing(run), intact);
  expectContents(run, card.path(), contents);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedCard,
    testing::Values(
        // Only the data-area scan finds the directory whose entry is gone.
        DamageCase{"LostDirectory", kFat16, wholeTree,
                   [](FatImage& card) { zeroBytes(card, card.entryOffset("100CANON   "), 32); },
                   RESCUE_LEVEL_FAT_VALID_ENTRIES},
        // A dirty FAT32 copy is not valid: files are taken as consecutive clusters.
        DamageCase{"DirtyFat32", kFat32, unfragmented, markFirstFATDirty, RESCUE_LEVEL_FAT_UNSURE_ENTRIES},
        // FAT16 keeps its dirty flag in a bit the test of a copy does not look at.
        DamageCase{"DirtyFat16", kFat16, wholeTree, markFirstFATDirty, RESCUE_LEVEL_FAT_VALID_ENTRIES},
        // The second copy holds the chains of the files whose entries the first one lost.
        DamageCase{"OneFATSectorZeroed", kFat16,
                   [](FatImage& card) {
                     card.copyIn("SPACER.BIN", 300ull * card.layout().clusterBytes());
                     fillCardTree(card);
                   },
                   [](FatImage& card) {
                     const uint32_t cluster = card.clustersOf("DCIM/100CANON/IMG_0001.JPG").front();
                     const uint64_t sector = cluster * 2ull / kSector;
                     ASSERT_GT(sector, 0u);
                     zeroBytes(card, card.layout().fatOffset(0) + sector * kSector, kSector);
                   },
                   RESCUE_LEVEL_FAT_VALID_ENTRIES},
        // A chain that runs into a free entry where it should end: the file is listed as consecutive
        // clusters instead.
        DamageCase{"ChainEndsInAFreeEntry", kFat16, wholeTree,
                   [](FatImage& card) {
                     const uint32_t last = card.clustersOf("DCIM/100CANON/IMG_0001.JPG").back();
                     for (uint32_t copy = 0; copy < 2; ++copy) card.setFATEntry(copy, last, 0);
                   },
                   RESCUE_LEVEL_FAT_VALID_ENTRIES},
        // Where the first copy links off the card, the second copy goes on.
        DamageCase{"LinkLeavesTheCardInTheFirstCopy", kFat16, wholeTree,
                   [](FatImage& card) { card.setFATEntry(0, card.clustersOf("DCIM/100CANON/IMG_0001.JPG")[1], 0xFFF0); },
                   RESCUE_LEVEL_FAT_VALID_ENTRIES},
        // A directory whose ".." names another parent is not walked from its parent; the scan finds it.
        DamageCase{"ParentEntryPointsElsewhere", kFat16, wholeTree,
                   [](FatImage& card) {
                     const uint64_t dotDot = card.layout().clusterOffset(card.clustersOf("DCIM/100CANON").front()) + 32;
                     card.patch(dotDot + 26, {0x77, 0x07});
                   },
                   RESCUE_LEVEL_FAT_VALID_ENTRIES},
        // Without a root the scan finds DCIM and walks what hangs from it.
        DamageCase{"RootZeroed", kFat16, photosOnly, zeroRootDirectory, RESCUE_LEVEL_FAT_VALID},
        DamageCase{"RootZeroedAndFATDirty", kFat32, photosOnly,
                   [](FatImage& card) {
                     zeroRootDirectory(card);
                     markFirstFATDirty(card);
                   },
                   RESCUE_LEVEL_FAT_UNSURE},
        // A directory whose cluster chain loops back to itself is walked once.
        DamageCase{"DirectoryChainLoops", kFat16, wholeTree,
                   [](FatImage& card) {
                     const uint32_t cluster = card.clustersOf("DCIM/100CANON").front();
                     for (uint32_t copy = 0; copy < 2; ++copy) card.setFATEntry(copy, cluster, cluster);
                   },
                   RESCUE_LEVEL_FAT_VALID_ENTRIES}));

namespace {

using Card = CardTest<>;

// "L07        ": a stored 8.3 name of a letter and two digits.
std::string storedName(char letter, int number) {
  std::string name = letter + std::to_string(100 + number).substr(1);
  return name + std::string(11 - name.size(), ' ');
}

}  // namespace

// Each directory of a deep path is named twice by its parent: walking every name again would walk
// the deepest directory 2^23 times.
TEST_F(Card, CrossLinkedDirectoriesAreWalkedOnce) {
  constexpr int kDepth = 24;
  FatImage card(m_dir.file("card.img"), kFat16);
  std::string path;
  for (int level = 1; level <= kDepth; ++level) {
    path.append(path.empty() ? "" : "/").append(storedName('L', level).substr(0, 3));
    card.makeDirectory(path);
  }
  card.copyIn(path + "/DEEP.JPG", 3 * card.layout().clusterBytes());
  const std::string intact = sleuthKitListing(card);
  for (int level = 2; level <= kDepth; ++level) {
    const uint64_t at = card.entryOffset(storedName('L', level));
    auto twin = testsupport::readBytes(card.path(), at, 32);
    std::memcpy(twin.data(), storedName('X', level).data(), 11);
    ASSERT_EQ(testsupport::readBytes(card.path(), at + 32, 32), std::vector<uint8_t>(32, 0));
    card.patch(at + 32, twin);
  }
  const EngineRun run = analyzeUnchanged(card.path());
  EXPECT_EQ(run.level, RESCUE_LEVEL_FAT_VALID_ENTRIES);
  EXPECT_EQ(engineListing(run), intact);
}

// Two files cross-linked in the FAT: the clusters go to the file listed first, the other file and
// the chain that leads into them are not listed, and the clusters cut off become an orphan chain.
TEST_F(Card, CrossLinkedFilesShareNoCluster) {
  FatImage card(m_dir.file("card.img"), kFat16);
  const uint64_t cluster = card.layout().clusterBytes();
  card.copyIn("P.BIN", 3 * cluster);
  card.copyIn("Q.BIN", 3 * cluster);
  const ClusterList p = card.clustersOf("P.BIN");
  const ClusterList q = card.clustersOf("Q.BIN");
  for (uint32_t copy = 0; copy < 2; ++copy) card.setFATEntry(copy, p[0], q[1]);
  const EngineRun run = analyzeUnchanged(card.path());
  ASSERT_TRUE(run.named("P.BIN"));
  EXPECT_EQ(*run.named("P.BIN")->clusterList, (ClusterList{p[0], q[1], q[2]}));
  EXPECT_FALSE(run.named("Q.BIN"));
  const auto orphans = run.ofKind(RESCUE_KIND_FAT_ORPHAN_CHAIN);
  ASSERT_EQ(orphans.size(), 1u);
  EXPECT_EQ(*orphans[0]->clusterList, (ClusterList{p[1], p[2]}));
  EXPECT_EQ(orphans[0]->fileSize, 2 * cluster);
  EXPECT_STREQ(orphans[0]->fileName, ".DAT");
}

// Short names the PC cannot create are repaired in memory; the card keeps them.
TEST_F(Card, ForbiddenShortNamesAreRepaired) {
  struct Rename {
    const char* file;
    std::string stored;
    std::string repaired;
  };
  const std::vector<Rename> renames = {
      {"IMG1.JPG", "IMG<1   JPG", ".JPG"},  // named by its extension alone
      {"IMG2.JPG", "IMG2    J|G", "IMG2"},  // the extension goes
      {"IMG3.JPG", "IM|3    J?G", ".DAT"},  // both parts bad
      {"IMG4.JPG", "CON     JPG", ".JPG"},  // a device name
      {"IMG5.JPG", "\xE5M<5    JPG", "E.JPG"},  // deleted, and still listed as deleted
  };
  FatImage card(m_dir.file("card.img"), kFat16);
  std::map<std::string, uint32_t> firstClusters;
  for (const auto& rename : renames) {
    card.copyIn(rename.file, 1000);
    firstClusters[rename.file] = card.clustersOf(rename.file).front();
  }
  card.remove("IMG5.JPG");
  for (const auto& rename : renames) {
    std::string before = std::string(rename.file).replace(4, 1, "    ");
    if (rename.stored[0] == '\xE5') before[0] = '\xE5';
    card.patch(card.entryOffset(before), std::vector<uint8_t>(rename.stored.begin(), rename.stored.end()));
  }
  const EngineRun run = analyzeUnchanged(card.path());
  ASSERT_EQ(run.records.size(), renames.size());
  for (const auto& rename : renames) {
    const auto record = std::find_if(run.records.begin(), run.records.end(),
                                     [&](const auto& r) { return r->startPosition == firstClusters[rename.file]; });
    ASSERT_NE(record, run.records.end()) << rename.file;
    EXPECT_EQ((*record)->fileName, rename.repaired) << rename.file;
    EXPECT_EQ((*record)->rescueKind, rename.file == std::string("IMG5.JPG") ? RESCUE_KIND_FAT_CONTIGUOUS : RESCUE_KIND_FAT_CHAIN);
  }
}

namespace {

// The last cluster of a FAT32 card of one sector per cluster, and a card whose next allocation
// takes it.
uint32_t lastClusterOf(FatImage& card) {
  const VolumeLayout& layout = card.layout();
  const uint64_t lastSector = kFat32.imageBytes / kSector - 1;
  const uint64_t cluster2 = layout.reservedSectors + uint64_t{layout.fatCount} * layout.fatSectors;
  return static_cast<uint32_t>(lastSector - cluster2 + 2);
}

}  // namespace

TEST_F(Card, ScanReachesADirectoryInTheLastCluster) {
  FatImage card(m_dir.file("card.img"), kFat32);
  const uint32_t last = lastClusterOf(card);
  card.allocateAfter(last - 1);
  card.makeDirectory("LASTDIR");
  ASSERT_EQ(card.clustersOf("LASTDIR"), ClusterList{last});
  card.copyIn("LASTDIR/AT_END.JPG", 3000);
  card.copyIn("KEEP.JPG", 10);
  const std::string intact = sleuthKitListing(card);
  zeroBytes(card, card.entryOffset("LASTDIR    "), 32);
  const EngineRun run = analyzeUnchanged(card.path());
  EXPECT_EQ(run.engine->getAvailableLastCluster(), last);
  EXPECT_EQ(engineListing(run), intact);
  EXPECT_TRUE(run.ofKind(RESCUE_KIND_FAT_ORPHAN_CHAIN).empty()) << "a lost directory listed as a file";
}

TEST_F(Card, OrphanChainInTheLastClusterIsCollected) {
  FatImage card(m_dir.file("card.img"), kFat32);
  const uint32_t last = lastClusterOf(card);
  card.copyIn("KEEP.JPG", 10);
  card.allocateAfter(last - 1);
  card.copyIn("ORPHAN.BIN", 100);
  ASSERT_EQ(card.clustersOf("ORPHAN.BIN"), ClusterList{last});
  zeroBytes(card, card.entryOffset("ORPHAN  BIN"), 32);
  const EngineRun run = analyzeUnchanged(card.path());
  const auto orphans = run.ofKind(RESCUE_KIND_FAT_ORPHAN_CHAIN);
  ASSERT_EQ(orphans.size(), 1u);
  EXPECT_EQ(*orphans[0]->clusterList, ClusterList{last});
}

// A deleted file whose clusters a later file took is not listed: its consecutive clusters belong to
// the live file.
TEST_F(Card, DeletedFileOverwrittenIsNotListed) {
  FatImage card(m_dir.file("card.img"), kFat16);
  card.makeDirectory("OLD");
  card.copyIn("OLD/GONE.JPG", 5000);
  const ClusterList gone = card.clustersOf("OLD/GONE.JPG");
  card.remove("OLD/GONE.JPG");
  card.copyIn("NEW.JPG", 5000);
  ASSERT_EQ(card.clustersOf("NEW.JPG"), gone) << "the new file did not take the deleted one's clusters";
  const EngineRun run = analyzeUnchanged(card.path());
  ASSERT_TRUE(run.named("NEW.JPG"));
  EXPECT_EQ(run.named("NEW.JPG")->rescueKind, RESCUE_KIND_FAT_CHAIN);
  EXPECT_FALSE(run.named("EONE.JPG"));
}

// Long-name entries whose checksum is not that of the short entry after them name another file.
TEST_F(Card, LongNameOfAnotherEntryIsDropped) {
  FatImage card(m_dir.file("card.img"), kFat16);
  card.copyIn("A long photo name.jpg", 3000);
  const uint64_t entry = card.entryOffset("ALONGP~1JPG");
  for (uint64_t at = entry - 32; testsupport::readBytes(card.path(), at + 11, 1)[0] == 0x0F; at -= 32)
    card.patch(at + 13, {static_cast<uint8_t>(testsupport::readBytes(card.path(), at + 13, 1)[0] ^ 0x5A)});
  const EngineRun run = analyzeUnchanged(card.path());
  ASSERT_EQ(run.records.size(), 1u);
  EXPECT_STREQ(run.records[0]->fileName, "ALONGP~1.JPG");
  EXPECT_STREQ(run.records[0]->longFileName, "");
}

namespace {

class LostRoot : public CardTest<testing::TestWithParam<bool>> {};

}  // namespace

// With the root gone and no directory anywhere, valid FAT copies still give the files as orphan
// chains; without valid copies nothing is listed.
TEST_P(LostRoot, LeavesOrphanChainsWhereTheFATIsValid) {
  const bool dirty = GetParam();
  FatImage card(m_dir.file("card.img"), kFat32);
  std::set<ClusterList> chains;
  for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"}) {
    card.copyIn(name, 1500);
    chains.insert(card.clustersOf(name));
  }
  zeroRootDirectory(card);
  if (dirty) markFirstFATDirty(card);
  const EngineRun run = analyzeUnchanged(card.path());
  EXPECT_EQ(run.level, dirty ? RESCUE_LEVEL_FAT_UNSURE : RESCUE_LEVEL_FAT_VALID);
  std::set<ClusterList> listed;
  for (const auto& record : run.records) {
    EXPECT_EQ(record->rescueKind, RESCUE_KIND_FAT_ORPHAN_CHAIN);
    listed.insert(*record->clusterList);
  }
  EXPECT_EQ(listed, dirty ? std::set<ClusterList>{} : chains);
}

INSTANTIATE_TEST_SUITE_P(FATs, LostRoot, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) { return param.param ? "Dirty" : "Valid"; });
