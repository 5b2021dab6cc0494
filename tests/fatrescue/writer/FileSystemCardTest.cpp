// Files the file-system facade lists on FAT cards made by mkfs.fat and mtools and on the committed
// exFAT cards (live, fragmented and deleted photos, long names), written out along their cluster
// chains or from the work archive, and compared with what icat reads for the same file; in operator
// mode exactly the sectors istat lists for the file, as far as its size, become zeros.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "common/ZarnCriticalSection.h"
#include "fatrescue/FATRescue.h"
#include "platform/ErrorCodes.h"
#include "tests/fatrescue/CardChecks.h"
#include "tests/fatrescue/CardTree.h"
#include "tests/fatrescue/Listing.h"
#include "tests/fatrescue/exfat/ExFATCards.h"
#include "tests/fatrescue/writer/WriterHarness.h"
#include "tests/support/Command.h"

namespace writertest {
namespace {

constexpr uint64_t MiB = 1ull << 20;
constexpr uint32_t kArchiveLimit = 0x20000000;

// A file as The Sleuth Kit reads it: icat's bytes, and the card's sectors istat lists, in order.
struct SleuthKitFile {
  std::string bytes;
  // Counted from the start of the card, not of the volume, so that they can be compared with
  // convertClusterToLBA and turned into byte offsets in the image.
  std::vector<uint64_t> sectors;
};

// The files of a card by their first sector and size.
using SleuthKitFiles = std::map<std::pair<uint64_t, uint64_t>, SleuthKitFile>;

struct Card {
  std::string image;
  SleuthKitFiles files;
};

// Formats and fills a card, then reads it back with The Sleuth Kit. The expected bytes and sectors
// thus come from a reader independent of the facade under test.
Card fatCard(const testsupport::TempDir& dir, const fattest::FormatOptions& format) {
  fattest::FatImage image(dir.file("card.img"), format);
  fattest::fillCardTree(image);
  const fattest::VolumeLayout& layout = image.layout();
  Card card{image.path(), {}};
  for (const fattest::ListedFile& file : fattest::sleuthKitFiles(image.path(), image.partitionStart())) {
    SleuthKitFile source{fattest::sleuthKitContent(image.path(), image.partitionStart(), file.inode), {}};
    // Spreads each cluster into its sectors, in chain order: with four sectors to a cluster, a
    // cluster whose first sector is s adds s, s + 1, s + 2 and s + 3. The last cluster is added
    // whole, so the list can reach past the end of the file.
    for (uint32_t cluster : file.clusters)
      for (uint32_t k = 0; k < layout.sectorsPerCluster; ++k)
        source.sectors.push_back(layout.clusterOffset(cluster) / layout.bytesPerSector + k);
    card.files[{source.sectors.front(), file.size}] = std::move(source);
  }
  return card;
}

Card exfatCard(const testsupport::TempDir& dir, const exfattest::CardImage& fixture) {
  Card card{exfattest::copyOfImage(fixture, dir.file("card.img")), {}};
  for (const exfattest::ListedFile& file : exfattest::listWithSleuthKit(card.image, fixture.volumeSector, "")) {
    // A file without content need not own a sector, and the key below takes the first one.
    if (file.size == 0) continue;
    SleuthKitFile source{fattest::sleuthKitContent(card.image, fixture.volumeSector, std::to_string(file.inode)), {}};
    // These sectors count from the start of the volume; adding volumeSector makes them sectors of
    // the card, as in fatCard.
    for (uint64_t sector : exfattest::sectorsWithSleuthKit(card.image, fixture.volumeSector, file.inode))
      source.sectors.push_back(fixture.volumeSector + sector);
    // The key is complete before the file is moved into the map. If two files share first sector
    // and size, emplace keeps the earlier one.
    card.files.emplace(std::make_pair(source.sectors.front(), file.size), std::move(source));
  }
  return card;
}

// A record of the facade with the file The Sleuth Kit reads at its first sector, or none (chains no
// directory entry claims).
using ListedFile = std::pair<std::shared_ptr<ARCHIVE_FILE_INFO>, const SleuthKitFile*>;

// The facade's records of the card, after its archive pass when asked.
std::vector<ListedFile> listedFiles(FATRescue& facade, const Card& card, bool archived) {
  // An EXPECT and not an ASSERT, because an ASSERT returns without a value and cannot be used in a
  // function that returns one.
  EXPECT_NE(facade.analyzeRescueLevel(), RESCUE_LEVEL_NONE);
  if (archived) {
    facade.setArchiveFileInfo(kArchiveLimit, 1);
    facade.run();
  }
  ArchiveFileVector records;
  {
    // The lock is held just long enough to copy the list. The copy shares ownership of the
    // records, so they stay alive after the lock is released.
    ZarnCriticalSectionLock hold(*facade.getCriticalSection());
    records = *facade.getArchiveFileVector();
  }
  std::vector<ListedFile> listed;
  for (const auto& record : records) {
    // The sector offset counts from the start of the first cluster. The record must have a cluster
    // list with at least one entry, even when its content will come from the archive.
    const uint64_t first = facade.convertClusterToLBA(record->clusterList->front()) + record->sectorOffset;
    // Sector and size must both agree: a record that starts at the right sector but has another
    // size counts as unknown to The Sleuth Kit. The pointer stored below leads into card.files, so
    // the card must outlive the returned list.
    const auto source = card.files.find({first, record->fileSize});
    listed.emplace_back(record, source == card.files.end() ? nullptr : &source->second);
  }
  return listed;
}

// Holds functions and not a finished card, because the parameters are built when the tests are
// registered. The card is made only once its test runs and missingTool has returned an empty
// string.
struct CardCase {
  const char* name;
  std::function<std::string()> missingTool;
  std::function<Card(const testsupport::TempDir&)> make;
};

void PrintTo(const CardCase& c, std::ostream* os) { *os << c.name; }

std::string missingExFATTool() {
  for (const char* tool : {"xz", "fls", "istat", "icat", "timeout"})
    if (!testsupport::toolAvailable(tool)) return tool;
  return "";
}

// The cases of ChainRecords count on the four sectors to a cluster; changing the number here means
// changing their offsets and sizes as well.
const fattest::FormatOptions kFat16{.imageBytes = 24 * MiB, .partitionStart = 2048, .partitionType = 0x06,
                                    .fatBits = 16, .sectorsPerCluster = 4};

CardCase fatCase(const char* name, fattest::FormatOptions format) {
  return {name, fattest::missingCardTool, [format](const testsupport::TempDir& dir) { return fatCard(dir, format); }};
}

// Keeps a pointer to the name and a reference to the fixture, so the list behind cardImages() has
// to live until the last test has run.
CardCase exfatCase(size_t fixture) {
  const exfattest::CardImage& image = exfattest::cardImages()[fixture];
  return {image.name.c_str(), missingExFATTool,
          [&image](const testsupport::TempDir& dir) { return exfatCard(dir, image); }};
}

enum class Restore { Chain, ChainOperatorMode, Archived };

const char* restoreName(Restore restore) {
  switch (restore) {
    case Restore::Chain: return "Chain";
    case Restore::ChainOperatorMode: return "ChainOperatorMode";
    case Restore::Archived: return "Archived";
  }
  return "";
}

class FileSystemCards : public WriterTest<testing::TestWithParam<std::tuple<CardCase, Restore>>> {
 protected:
  // A skip here returns before the card is made and also keeps the test body from running, so the
  // body can rely on m_card.
  void SetUp() override {
    if (const std::string tool = std::get<0>(GetParam()).missingTool(); !tool.empty())
      GTEST_SKIP() << "skipped: " << tool << " is not installed";
    m_card = std::get<0>(GetParam()).make(m_dir);
  }

  testsupport::TempDir m_dir;
  Card m_card;
};

// Restores each record that icat can confirm and compares the bytes, collecting on the way the
// ranges those files occupy. At the end the whole image is compared: with those ranges zeroed in
// operator mode, and unchanged in the other two modes.
TEST_P(FileSystemCards, EveryListedFileComesOutAsIcatReadsIt) {
  const Restore mode = std::get<1>(GetParam());
  const auto facade = std::make_shared<FATRescue>('W', folder().c_str());
  m_control.setFATRescue(facade);
  const Bytes before = fileBytes(m_card.image);
  std::vector<CardBytes> cleared;
  {
    // Opened in a block of its own, so that the card is closed again before the image is read for
    // the final comparison.
    OpenedCard card(m_card.image);
    const auto records = listedFiles(*facade, m_card, mode == Restore::Archived);
    ASSERT_FALSE(records.empty());
    for (const auto& [record, source] : records) {
      const std::string name = record->longFileName[0] ? record->longFileName : record->fileName;
      EXPECT_EQ(record->restoreType, mode == Restore::Archived ? RESTORE_FROM_ARCHIVE_FILE : RESTORE_FROM_CLUSTER)
          << name;
      // A record without a counterpart passes only if the facade itself marks it as uncertain. It
      // is neither restored nor added to the cleared ranges, so in operator mode its bytes must
      // survive unless a confirmed file shares them.
      if (!source) {
        EXPECT_TRUE(isUncertainRescueKind(record->rescueKind)) << name << " is no file icat knows";
        continue;
      }
      // Only confirmed records enter the list, so the index handed to restore is the last place in
      // m_list and not the position in the facade's listing.
      m_list->push_back(record);
      std::string path = output(std::to_string(m_list->size()));
      ASSERT_EQ(restore(static_cast<unsigned>(m_list->size() - 1), path, mode == Restore::ChainOperatorMode).code, 0u)
          << name;
      const Bytes restored = fileBytes(path);
      EXPECT_TRUE(std::string(restored.begin(), restored.end()) == source->bytes) << name << " differs from icat";
      uint64_t remaining = record->fileSize;
      // Walks the sectors until the size is used up. A file of two sectors and 100 bytes gives two
      // full ranges and one of 100 bytes, so the rest of its last sector must keep its content.
      // Should the list hold fewer sectors than the size needs, at() throws and the test fails.
      for (size_t k = 0; remaining != 0; ++k) {
        cleared.push_back({source->sectors.at(k) * kSectorSize, std::min<uint64_t>(remaining, kSectorSize)});
        remaining -= cleared.back().length;
      }
    }
  }
  EXPECT_FALSE(m_list->empty());
  const Bytes after = fileBytes(m_card.image);
  EXPECT_TRUE(after == (mode == Restore::ChainOperatorMode ? withZeros(before, cleared) : before))
      << "the card holds other changes than the files' bytes cleared";
}

// Five cards times three ways to restore make fifteen tests. The fixture list must hold at least
// three images.
INSTANTIATE_TEST_SUITE_P(
    Cards, FileSystemCards,
    testing::Combine(
        testing::Values(fatCase("Fat16", kFat16),
                        fatCase("Fat32", {.imageBytes = 40 * MiB, .fatBits = 32, .sectorsPerCluster = 1}),
                        exfatCase(0), exfatCase(1), exfatCase(2)),
        testing::Values(Restore::Chain, Restore::ChainOperatorMode, Restore::Archived)),
    [](const testing::TestParamInfo<std::tuple<CardCase, Restore>>& param) {
      // Test names may hold only letters, digits and underscores, so the hyphens in fixture names
      // are replaced.
      std::string name = std::string(std::get<0>(param.param).name) + "_" + restoreName(std::get<1>(param.param));
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

// A chain record changed as a lying or re-cut record would be; the output is `expected` of icat's
// bytes, or, when the restore fails, there is none.
struct ChainCase {
  const char* label;
  std::function<void(ARCHIVE_FILE_INFO&, ArchiveFileControl&)> change;
  // Left null in the cases that fail, so it may be called only when code is 0.
  std::function<std::string(const std::string& source)> expected;
  unsigned long code;
  unsigned long line;
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.label; }

class ChainRecords : public WriterTest<testing::TestWithParam<ChainCase>> {
 protected:
  void SetUp() override {
    if (const std::string tool = fattest::missingCardTool(); !tool.empty())
      GTEST_SKIP() << "skipped: " << tool << " is not installed";
    m_card = fatCard(m_dir, kFat16);
  }

  testsupport::TempDir m_dir;
  Card m_card;
};

// The photo of five clusters and 100 bytes, in clusters of four sectors.
TEST_P(ChainRecords, ComeOutAsFarAsTheirChainHoldsThem) {
  const auto facade = std::make_shared<FATRescue>('W', folder().c_str());
  m_control.setFATRescue(facade);
  // Stays open to the end of the test, because a chain restore reads the clusters from the card
  // itself.
  OpenedCard card(m_card.image);
  std::string source;
  for (const auto& [record, file] : listedFiles(*facade, m_card, false))
    if (std::string(record->fileName) == "IMG_0001.JPG") {
      m_list->push_back(record);
      source = file->bytes;
    }
  // Exactly one record must bear the name; with none or several, index 0 below would not surely be
  // the photo.
  ASSERT_EQ(m_list->size(), 1u);
  // Applied only after the listing, so the photo has been matched with icat's bytes by its true
  // sector and size before the record is altered.
  GetParam().change(*m_list->front(), m_control);

  std::string path = output();
  const Raised raised = restore(0, path);
  EXPECT_EQ(raised.code, GetParam().code);
  EXPECT_EQ(raised.line, GetParam().line);
  if (GetParam().code != 0) {
    EXPECT_FALSE(std::filesystem::exists(path)) << "a failed restore left a part of the file";
    return;
  }
  const Bytes restoredBytes = fileBytes(path);
  const std::string restored(restoredBytes.begin(), restoredBytes.end());
  EXPECT_TRUE(restored == GetParam().expected(source)) << "the output is not the chain's bytes";
}

// Both offsets are tested at their first invalid value: sector offset 4 in a cluster of sectors 0
// to 3, and a start offset of one whole sector. The photo's 20 sectors and 100 bytes fill six
// clusters, or 24 sectors; twelve sectors more make 32 sectors and 100 bytes, which the chain
// cannot supply. Cluster 1 is no data cluster, since FAT numbers them from 2, and it stands
// second, behind a valid first cluster.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChainRecords,
    testing::Values(
        // Sectors 2 and 3 of the first cluster, then the second cluster on.
        ChainCase{"from_a_sector_offset",
                  [](ARCHIVE_FILE_INFO& r, ArchiveFileControl&) {
                    // Skips two sectors and 5 bytes and takes the same amount off the size, so the
                    // end of the file stays where it was: 20 sectors and 100 bytes become 18
                    // sectors and 95 bytes.
                    r.sectorOffset = 2;
                    r.startOffset = 5;
                    r.fileSize -= 2 * kSectorSize + 5;
                  },
                  [](const std::string& s) { return s.substr(2 * kSectorSize + 5); }, 0, 0},
        ChainCase{"from_an_offset_in_the_first_cluster",
                  [](ARCHIVE_FILE_INFO& r, ArchiveFileControl&) {
                    r.startOffset = 100;
                    // Without this the restore would run 100 bytes past the photo's end, into the
                    // unused part of its sixth cluster.
                    r.fileSize -= 100;
                  },
                  [](const std::string& s) { return s.substr(100); }, 0, 0},
        ChainCase{"sector_offset_of_a_cluster",
                  [](ARCHIVE_FILE_INFO& r, ArchiveFileControl&) { r.sectorOffset = 4; }, nullptr,
                  ERROR_INVALID_PARAMETER, 630},
        ChainCase{"offset_outside_its_sector",
                  [](ARCHIVE_FILE_INFO& r, ArchiveFileControl&) { r.startOffset = kSectorSize; }, nullptr,
                  ERROR_INVALID_PARAMETER, 630},
        ChainCase{"no_clusters", [](ARCHIVE_FILE_INFO& r, ArchiveFileControl&) { r.clusterList->clear(); }, nullptr,
                  ERROR_INVALID_PARAMETER, 612},
        ChainCase{"no_facade", [](ARCHIVE_FILE_INFO&, ArchiveFileControl& c) { c.setFATRescue(nullptr); }, nullptr,
                  ERROR_NOT_ENOUGH_MEMORY, 625},
        // The chain ends before the file: the restore fails, and leaves no part of it.
        ChainCase{"chain_shorter_than_the_file",
                  [](ARCHIVE_FILE_INFO& r, ArchiveFileControl&) { r.fileSize += 3 * 4 * kSectorSize; }, nullptr,
                  ERROR_INVALID_DATA, 770},
        ChainCase{"no_cluster_of_the_card_in_the_chain",
                  [](ARCHIVE_FILE_INFO& r, ArchiveFileControl&) { (*r.clusterList)[1] = 1; }, nullptr,
                  ERROR_INVALID_DATA, 770}),
    [](const testing::TestParamInfo<ChainCase>& param) { return std::string(param.param.label); });

}  // namespace
}  // namespace writertest
