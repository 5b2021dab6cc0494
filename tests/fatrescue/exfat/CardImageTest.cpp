// The exFAT engine on real cards made by mkfs.exfat and written through exfat-fuse: its records
// agree with The Sleuth Kit, survive the loss of both boot sectors, and a damaged or lying card
// still gives what can be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "common/QzSectorStream.h"
#include "fatrescue/exfat/ExFATRescue.h"
#include "tests/fatrescue/exfat/ExFATCards.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/TempDir.h"

using exfattest::Analysis;
using exfattest::ListedFile;
using namespace exfattest;

namespace {

// The folder whose cluster a live movie took over: The Sleuth Kit lists the movie's data as entries.
const char* const kReusedFolder = "TMPDIR";

// The tests analyse m_image in place and patch only copies made under m_dir, so one test's damage
// does not reach another.
class ExFATCard : public testing::TestWithParam<exfattest::CardImage> {
 protected:
  void SetUp() override {
    REQUIRE_TOOL("xz");
    m_image = unpackedImage(GetParam());
  }
  void TearDown() override { QzSectorStream::ReleaseInstance(); }

  std::string m_image;
  testsupport::TempDir m_dir;
};

// Brings the records into the form of the Sleuth Kit list: kind RESCUE_KIND_EXFAT_FAT marks a
// deleted file, and the inode is 0 because a record has none. The result is sorted because the
// caller compares the two lists element by element. An unexpected kind fails the test but is still
// listed.
std::vector<ListedFile> listedByEngine(const ArchiveFileVector& files) {
  std::vector<ListedFile> listed;
  for (const auto& file : files) {
    EXPECT_TRUE(file->rescueKind == RESCUE_KIND_EXFAT_FAT_BITMAP || file->rescueKind == RESCUE_KIND_EXFAT_FAT)
        << file->longFileName << " kind " << file->rescueKind;
    listed.push_back({file->longFileName, file->fileSize, file->rescueKind == RESCUE_KIND_EXFAT_FAT, 0});
  }
  std::sort(listed.begin(), listed.end());
  return listed;
}

// The archive pass's copy of a record's bytes.
std::string archivedContent(const std::string& archive, const ARCHIVE_FILE_INFO& file) {
  // Meaningful only after the archive pass, when startPosition is a byte offset in the archive
  // file.
  const auto bytes = testsupport::readBytes(archive, file.startPosition, file.fileSize);
  return std::string(bytes.begin(), bytes.end());
}

// What two analyses must agree on. The comparison covers the cluster lists too, and vectors of
// summaries are equal only if the files come in the same order.
struct Summary {
  std::string name;
  uint64_t size;
  uint32_t kind;
  ClusterList clusters;
  bool operator==(const Summary&) const = default;
};

std::vector<Summary> summaries(const ArchiveFileVector& files) {
  std::vector<Summary> all;
  for (const auto& f : files) all.push_back({f->longFileName, f->fileSize, f->rescueKind, *f->clusterList});
  return all;
}

// Matches the bare name without its folder and returns the first hit, or nullptr. The records keep
// ownership, so the pointer is good only as long as they live.
const ARCHIVE_FILE_INFO* findFile(const ArchiveFileVector& files, const std::string& name) {
  for (const auto& f : files)
    if (name == f->longFileName) return f.get();
  return nullptr;
}

// The sector counts from the start of the image, in units of 512 bytes, so callers add the
// volume's own start.
void zeroSector(const std::string& image, uint64_t sector) {
  testsupport::writeBytes(image, sector * 512, std::vector<uint8_t>(512, 0));
}

}  // namespace

TEST_P(ExFATCard, RecordsAgreeWithTheSleuthKit) {
  REQUIRE_TOOL("fls");
  REQUIRE_TOOL("icat");
  const std::string digest = testsupport::fileDigest(m_image);
  const auto analysis = analyzeImage(m_image, GetParam().volumeSector);
  EXPECT_EQ(analysis.level, RESCUE_LEVEL_EXFAT_FULL);
  // A deleted file whose chain was cleared on deletion is taken as consecutive clusters from its
  // first one; where that run crosses a live file, the file is not listed (The Sleuth Kit instead
  // guesses the free clusters after it).
  const auto listed = listWithSleuthKit(m_image, GetParam().volumeSector, kReusedFolder);
  // Collected in full before the deleted files are judged, since a deleted file may clash with a
  // live one listed after it.
  std::set<uint64_t> liveSectors;
  for (const ListedFile& file : listed)
    if (!file.deleted)
      for (uint64_t sector : sectorsWithSleuthKit(m_image, GetParam().volumeSector, file.inode))
        liveSectors.insert(sector);
  const uint64_t sectorsPerCluster = GetParam().clusterBytes / 512;
  std::vector<ListedFile> expected;
  std::vector<std::string> overwritten;
  for (const ListedFile& file : listed) {
    const uint64_t first = sectorsWithSleuthKit(m_image, GetParam().volumeSector, file.inode).front();
    // Rounds the size up to whole clusters, then converts to sectors: 40000 bytes in clusters of
    // 32768 are 2 clusters, or 128 sectors.
    const uint64_t run = (file.size + GetParam().clusterBytes - 1) / GetParam().clusterBytes * sectorsPerCluster;
    bool clash = false;
    // Testing deleted in the loop condition keeps live files out; their own sectors are in
    // liveSectors, so each would clash with itself.
    for (uint64_t sector = first; file.deleted && sector < first + run; ++sector)
      clash |= liveSectors.count(sector) != 0;
    (clash ? overwritten.push_back(file.name) : expected.push_back(file));
  }
  // Also proves that the card really holds the overwritten case; without it the clash rule above
  // would go untested.
  EXPECT_EQ(overwritten, std::vector<std::string>{"DELFRAG.MOV"});
  ASSERT_EQ(listedByEngine(analysis.files), expected);

  // The folder and the archive settings must be in place before run(1), which writes FAT0001.BIN
  // there and updates the records that analysis.files refers to.
  analysis.engine->setTempFolder((m_dir.path().string() + "/").c_str());
  analysis.engine->setArchiveFileInfo(0x20000000, 1);
  analysis.engine->run(1);
  for (const ListedFile& one : expected) {
    const ARCHIVE_FILE_INFO* file = findFile(analysis.files, one.name);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->isReady());
    EXPECT_EQ(file->restoreType, RESTORE_FROM_ARCHIVE_FILE);
    const std::string icat =
        testsupport::runOrFail("timeout 60 icat -o " + std::to_string(GetParam().volumeSector) + " " +
                               testsupport::shellQuote(m_image) + " " + std::to_string(one.inode));
    // Compared inside EXPECT_TRUE so that a mismatch prints the file's name and not the binary
    // contents.
    EXPECT_TRUE(archivedContent(m_dir.file("FAT0001.BIN"), *file) == icat) << one.name;
  }
  EXPECT_EQ(testsupport::fileDigest(m_image), digest) << "the card was written to";
}

TEST_P(ExFATCard, WithoutBootSectorsTheGeometryIsRebuiltAndTheRecordsAreTheSame) {
  const auto withBoot = analyzeImage(m_image, GetParam().volumeSector);
  const std::string copy = copyOfImage(GetParam(), m_dir.file("card.img"));
  // Both the boot sector and its backup 12 sectors later have to go, or the geometry could be read
  // instead of rebuilt.
  zeroSector(copy, GetParam().volumeSector);
  zeroSector(copy, GetParam().volumeSector + 12);
  const auto rebuilt = analyzeImage(copy, GetParam().volumeSector, {.zeroBootSector = true});
  EXPECT_EQ(rebuilt.level, RESCUE_LEVEL_EXFAT_FULL);
  EXPECT_EQ(summaries(rebuilt.files), summaries(withBoot.files));
  EXPECT_EQ(rebuilt.bsr->getSectorsPerClusterShift(), withBoot.bsr->getSectorsPerClusterShift());
  EXPECT_EQ(rebuilt.bsr->getFirstClusterOfRootDirectory(), withBoot.bsr->getFirstClusterOfRootDirectory());
  // The rebuilt heap offset counts from the start of the card, the one on the card from the start
  // of the volume. With a volume at sector 32768, an offset of 2048 comes back as 34816. The
  // sector of a cluster is the same either way, as the next check shows.
  EXPECT_EQ(rebuilt.bsr->getClusterHeapOffset(), GetParam().volumeSector + withBoot.bsr->getClusterHeapOffset());
  EXPECT_EQ(rebuilt.cluster2Sector, withBoot.cluster2Sector);
}

TEST_P(ExFATCard, TheBackupBootSectorLeadsToTheVolume) {
  const std::string copy = copyOfImage(GetParam(), m_dir.file("card.img"));
  const uint64_t backup = GetParam().volumeSector + 12;
  // The engine is handed the backup as the boot sector, as a boot-sector search finds it.
  zeroSector(copy, GetParam().volumeSector);
  const auto original = analyzeImage(m_image, GetParam().volumeSector);
  auto analysis = analyzeImage(copy, backup);
  // The offsets in a boot sector count from the start of the volume, so lba must end up 12 sectors
  // before the backup. Left at the backup, it would put every cluster 12 sectors too late.
  EXPECT_EQ(analysis.bsr->lba, GetParam().volumeSector);
  EXPECT_EQ(analysis.level, RESCUE_LEVEL_EXFAT_FULL);
  EXPECT_EQ(summaries(analysis.files), summaries(original.files));
  EXPECT_EQ(analysis.cluster2Sector, original.cluster2Sector);
  // The skip table has its own cluster conversion, which must follow the corrected start as well.
  EXPECT_EQ(analysis.engine->getSkipFATTableInfo()->convertClusterToLBA(2), original.cluster2Sector);
}

TEST_P(ExFATCard, WithoutArchiveSpaceEveryRecordIsPublishedAsItIs) {
  auto analysis = analyzeImage(m_image, GetParam().volumeSector);
  ASSERT_GE(analysis.files.size(), 2u);
  // Set between analysis and archive pass, so that the pass meets one record it must not publish.
  analysis.files[1]->excluded = 1;
  analysis.engine->setTempFolder((m_dir.path().string() + "/").c_str());
  analysis.engine->setArchiveFileInfo(0, 1);
  analysis.engine->run(1);
  // With no space granted the archive file is still created but stays empty, and the records keep
  // pointing at the card's clusters.
  EXPECT_EQ(std::filesystem::file_size(m_dir.file("FAT0001.BIN")), 0u);
  for (const auto& file : analysis.files) {
    EXPECT_EQ(file->isReady(), !file->isExcluded()) << file->longFileName;
    EXPECT_EQ(file->restoreType, RESTORE_FROM_CLUSTER);
  }
}

INSTANTIATE_TEST_SUITE_P(Cards, ExFATCard, testing::ValuesIn(cardImages()),
                         [](const testing::TestParamInfo<exfattest::CardImage>& card) {
                           // GoogleTest accepts only letters, digits and underscores in parameter
                           // names, so the hyphens are replaced.
                           std::string name = card.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

namespace {

// One way to spoil a card: patch edits the image at the given path, and fsckComplains says whether
// fsck.exfat must exit with an error afterwards.
struct Damage {
  const char* what;
  std::function<void(const std::string& image)> patch;
  bool fsckComplains;
  const char* stillListed;  // a file the damage touches that must still be found
};

// Offsets inside a file entry set.
constexpr uint64_t kValidDataLength = 40;
// The file entry fills the first 32 bytes of a set and the stream extension entry comes next, so
// this is byte 20 of the second entry.
constexpr uint64_t kFirstCluster = 52;
constexpr uint64_t kDataLength = 56;

// The patches take offsets such as 0x50 and 0x60 from the start of the image, so they fit only a
// card whose volume begins at sector 0. Those that edit a set call restoreChecksum last, which
// leaves the intended damage as the only one; the wrong checksum case leaves that call out on
// purpose.
std::vector<Damage> damages() {
  return {
      {"valid length below the size",
       [](const std::string& image) {
         const uint64_t set = findEntrySet(image, u"IMG_0002.JPG");
         writeU64At(image, set + kValidDataLength, 100);
         restoreChecksum(image, set);
       },
       false, "IMG_0002.JPG"},  // legal in exFAT; the strict set check calls it bad all the same
      {"wrong checksum",
       [](const std::string& image) {
         const uint64_t set = findEntrySet(image, u"FILLER.BIN");
         // The checksum sits in bytes 2 and 3 of the set, the upper half of this little-endian
         // value. The XOR therefore changes it for certain and leaves the entry type and the count
         // of secondary entries alone.
         writeU32At(image, set, readU32At(image, set) ^ 0x55550000);
       },
       true, "FILLER.BIN"},
      {"vendor extension entry in a set",
       [](const std::string& image) {
         const uint64_t set = findEntrySet(image, u"REUSED.MOV");
         const uint8_t secondaries = testsupport::readBytes(image, set + 1, 1)[0];
         std::vector<uint8_t> vendor(32, 0);
         vendor[0] = 0xE0;
         // The set has one primary entry plus its secondaries, so with 2 secondaries the new entry
         // goes to offset 96. The count in byte 1 must grow with it, or the entry would lie
         // outside the set.
         testsupport::writeBytes(image, set + (secondaries + 1u) * 32, vendor);
         testsupport::writeBytes(image, set + 1, {static_cast<uint8_t>(secondaries + 1)});
         restoreChecksum(image, set);
       },
       true, "REUSED.MOV"},  // fsck.exfat expects nothing after the name entries
      {"a size of 2^60",
       [](const std::string& image) {
         // The oversized file is a deleted one, so fsck.exfat is expected to pass the card; the
         // engine must still list the live files.
         const uint64_t set = findEntrySet(image, u"DELETED.JPG");
         writeU64At(image, set + kDataLength, 1ull << 60);
         writeU64At(image, set + kValidDataLength, 1ull << 60);
         restoreChecksum(image, set);
       },
       false, "IMG_0001.JPG"},
      {"a first cluster past the card",
       [](const std::string& image) {
         const uint64_t set = findEntrySet(image, u"SPACER.BIN");
         writeU32At(image, set + kFirstCluster, 0x7FFFFFF0);
         restoreChecksum(image, set);
       },
       true, "IMG_0001.JPG"},
      {"a cycle in a FAT chain",
       [](const std::string& image) {
         const uint64_t set = findEntrySet(image, u"FRAG.MOV");
         const uint32_t first = readU32At(image, set + kFirstCluster);
         const uint64_t fat = readU32At(image, 0x50) * 512ull;
         const uint32_t second = readU32At(image, fat + 4ull * first);
         // FAT entries are 4 bytes each, indexed by cluster. The chain ran from first to second
         // and onward; now second points back to first, and a walk that does not limit its steps
         // would never end.
         writeU32At(image, fat + 4ull * second, first);
       },
       true, "FILLER.BIN"},
      {"a subdirectory that leads back to the root",
       [](const std::string& image) {
         const uint64_t set = findEntrySet(image, u"100HALVO");
         // Offset 0x60 holds the first cluster of the root directory. The folder now contains
         // itself, so a walk has to notice that it was there before.
         writeU32At(image, set + kFirstCluster, readU32At(image, 0x60));
         restoreChecksum(image, set);
       },
       true, "FRAG.MOV"},
  };
}

class DamagedCard : public testing::TestWithParam<Damage> {
 protected:
  void TearDown() override { QzSectorStream::ReleaseInstance(); }
  testsupport::TempDir m_dir;
};

}  // namespace

TEST_P(DamagedCard, StillGivesWhatCanBeHad) {
  REQUIRE_TOOL("xz");
  SCOPED_TRACE(GetParam().what);
  // The second card is used because the patches need a volume at sector 0, which the next line
  // checks.
  const exfattest::CardImage& card = cardImages()[1];
  ASSERT_EQ(card.volumeSector, 0u);
  const std::string image = copyOfImage(card, m_dir.file("card.img"));
  GetParam().patch(image);
  // A missing fsck.exfat skips only this cross-check. The -n option keeps it from repairing the
  // image, so the engine still meets the damage.
  if (testsupport::toolAvailable("fsck.exfat")) {
    const auto fsck = testsupport::runCommand("fsck.exfat -n " + testsupport::shellQuote(image) + " 2>&1");
    EXPECT_EQ(fsck.status != 0, GetParam().fsckComplains) << fsck.output;
  }
  const auto analysis = analyzeImage(image, 0);
  EXPECT_EQ(analysis.level, RESCUE_LEVEL_EXFAT_FULL);
  const ARCHIVE_FILE_INFO* file = findFile(analysis.files, GetParam().stillListed);
  ASSERT_NE(file, nullptr);
  // The kind listedByEngine counts as live: the damage must not turn the file into a deleted one.
  EXPECT_EQ(file->rescueKind, RESCUE_KIND_EXFAT_FAT_BITMAP);
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedCard, testing::ValuesIn(damages()));
