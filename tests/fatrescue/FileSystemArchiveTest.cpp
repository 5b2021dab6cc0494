// The archive pass on a FAT16 card that mkfs.fat and mtools made, with a record list taken from
// The Sleuth Kit (fls, istat, fsstat): every archived file must be exactly the bytes icat gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "fatrescue/FileSystemArchive.h"
#include "platform/ErrorCodes.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempDir.h"

using testsupport::runOrFail;
using testsupport::shellQuote;

namespace {

constexpr uint32_t kNoLimit = 0x20000000;
const ArchivePassSource kSource{"StdFATRescue.cpp", 422, 492, 505, 521};

// A file of the card as The Sleuth Kit sees it.
struct CardFile {
  std::string name;
  std::string inode;
  uint64_t size = 0;
  std::vector<uint32_t> clusters;
  std::string bytes;  // from icat
};

std::string tsk(const std::string& command) { return runOrFail("timeout 60 " + command); }

uint64_t numberAfter(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  if (at == std::string::npos) return 0;
  std::istringstream rest(text.substr(at + label.size()));
  uint64_t number = 0;
  rest >> number;
  return number;
}

// The card: files of several sizes, one of them fragmented by a file deleted before it was written.
class ArchiveCard {
 public:
  ArchiveCard() {
    image = dir.file("card.img");
    testsupport::createImage(image, 16ull << 20);
    runOrFail("mkfs.fat -F 16 -s 4 " + shellQuote(image) + " >/dev/null");
    const std::vector<std::pair<std::string, size_t>> written{
        {"F1.BIN", 5000}, {"GAP.BIN", 2048}, {"F5.BIN", 100}, {"F4.BIN", 70000}, {"F3.BIN", 0}, {"F6.BIN", 4096}};
    // F4 takes the entry and the cluster GAP leaves, and the clusters after F5.
    std::mt19937 random(7);
    for (const auto& [name, size] : written) {
      std::string content(size, '\0');
      for (char& c : content) c = static_cast<char>(random());
      const std::string path = dir.file(name);
      testsupport::createImage(path, 0);
      if (size) testsupport::writeBytes(path, 0, std::vector<uint8_t>(content.begin(), content.end()));
      runOrFail("mcopy -i " + shellQuote(image) + " " + shellQuote(path) + " ::" + name);
      if (name == "F5.BIN") runOrFail("mdel -i " + shellQuote(image) + " ::GAP.BIN");
    }
    readLayout();
    readFiles();
  }

  // Records as the file-system engine lists them: restored along their clusters, not yet ready.
  ArchiveFileVector records() const {
    ArchiveFileVector list;
    for (const CardFile& file : files) {
      auto record = std::make_shared<ARCHIVE_FILE_INFO>();
      std::snprintf(record->fileName, sizeof record->fileName, "%s", file.name.c_str());
      record->fileSize = file.size;
      record->restoreType = RESTORE_FROM_CLUSTER;
      record->startPosition = file.clusters.empty() ? 0 : file.clusters.front();
      record->clusterList = std::make_shared<ClusterList>(file.clusters);
      list.push_back(record);
    }
    return list;
  }

  uint64_t clusterToLBA(uint32_t cluster) const { return clusterArea + uint64_t{cluster - 2} * sectorsPerCluster; }

  testsupport::TempDir dir;
  std::string image;
  uint64_t clusterArea = 0;
  uint32_t sectorsPerCluster = 0;
  std::vector<CardFile> files;

 private:
  void readLayout() {
    const std::string layout = tsk("fsstat " + shellQuote(image));
    clusterArea = numberAfter(layout, "Cluster Area:");
    sectorsPerCluster = static_cast<uint32_t>(numberAfter(layout, "Cluster Size:") / 512);
  }

  // Live files in the order fls lists them, their clusters from the sectors istat lists.
  void readFiles() {
    std::istringstream listing(tsk("fls -p " + shellQuote(image)));
    for (std::string line; std::getline(listing, line);) {
      // "r/r 3:<tab>F1.BIN"; deleted entries read "r/r * 4:" and are left out
      const size_t colon = line.find(':');
      if (line.rfind("r/r ", 0) != 0 || colon == std::string::npos || line[4] == '*') continue;
      CardFile file{line.substr(line.find('\t') + 1), line.substr(4, colon - 4)};
      const std::string stat = tsk("istat " + shellQuote(image) + " " + file.inode);
      file.size = numberAfter(stat, "Size:");
      std::istringstream sectors(stat.substr(stat.find("Sectors:") + 8));
      for (uint64_t sector; sectors >> sector;) {
        if (sector < clusterArea) continue;  // istat pads its last line with zeros
        const auto cluster = static_cast<uint32_t>((sector - clusterArea) / sectorsPerCluster + 2);
        if (file.clusters.empty() || file.clusters.back() != cluster) file.clusters.push_back(cluster);
      }
      file.bytes = tsk("icat " + shellQuote(image) + " " + file.inode);
      files.push_back(file);
    }
  }
};

class ArchivePassTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (testsupport::toolAvailable("mkfs.fat") && testsupport::toolAvailable("mcopy") &&
        testsupport::toolAvailable("icat"))
      s_card = new ArchiveCard();
  }
  static void TearDownTestSuite() {
    delete s_card;
    s_card = nullptr;
  }

  void SetUp() override {
    if (!s_card) GTEST_SKIP() << "skipped: mkfs.fat, mtools or The Sleuth Kit is not installed";
    ASSERT_EQ(s_card->files.size(), 5u);
    QzSectorStream::ReleaseInstance();
    m_drive = std::make_unique<testsupport::ScopedDrive>('E', s_card->image);
    QzSectorStream::GetInstance()->OpenDrive('E');
    m_records = s_card->records();
  }

  void TearDown() override {
    QzSectorStream::ReleaseInstance();
    m_drive.reset();
  }

  ArchivePassInputs inputs(uint32_t limit, const std::string& folder) const {
    ArchivePassInputs in;
    in.records = m_records;
    in.clusterToLBA = [](uint32_t cluster) { return s_card->clusterToLBA(cluster); };
    in.sectorsPerCluster = s_card->sectorsPerCluster;
    in.limit = limit;
    in.folder = folder;
    in.source = kSource;
    return in;
  }

  std::string folder() const { return m_work.path().string() + "/"; }
  std::string archive() const { return m_work.file("FAT0001.BIN"); }

  std::string archived(const ARCHIVE_FILE_INFO& record) const {
    const auto bytes = testsupport::readBytes(archive(), record.startPosition, record.fileSize);
    return std::string(bytes.begin(), bytes.end());
  }

  // Every archived record holds the bytes icat gives; the others are as the engine listed them.
  void expectArchived(const std::set<std::string>& names) const {
    for (size_t i = 0; i < m_records.size(); ++i) {
      const ARCHIVE_FILE_INFO& record = *m_records[i];
      const CardFile& file = s_card->files[i];
      EXPECT_TRUE(record.isReady()) << file.name;
      if (names.count(file.name)) {
        EXPECT_EQ(record.restoreType, RESTORE_FROM_ARCHIVE_FILE) << file.name;
        EXPECT_STREQ(record.archiveFileName, "FAT0001.BIN") << file.name;
        EXPECT_TRUE(archived(record) == file.bytes) << file.name << " differs from icat";
      } else {
        EXPECT_EQ(record.restoreType, RESTORE_FROM_CLUSTER) << file.name;
        EXPECT_EQ(record.startPosition, file.clusters.empty() ? 0 : file.clusters.front()) << file.name;
      }
    }
  }

  uint64_t totalSize(const std::set<std::string>& names) const {
    uint64_t total = 0;
    for (const CardFile& file : s_card->files)
      if (names.count(file.name)) total += file.size;
    return total;
  }

  static ArchiveCard* s_card;
  std::unique_ptr<testsupport::ScopedDrive> m_drive;
  testsupport::TempDir m_work;
  ArchiveFileVector m_records;
};

ArchiveCard* ArchivePassTest::s_card = nullptr;

struct LimitCase {
  const char* name;
  uint32_t limit;  // 0: nothing; otherwise added to the size of the files named in limitOf
  std::set<std::string> limitOf;
  std::set<std::string> archived;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class ArchiveLimit : public ArchivePassTest, public testing::WithParamInterface<LimitCase> {};

}  // namespace

TEST_F(ArchivePassTest, ArchivesEveryFileByteForByteAndLeavesTheCardAlone) {
  const std::string before = testsupport::fileDigest(s_card->image);
  runArchivePass(inputs(kNoLimit, folder()));
  const std::set<std::string> all{"F1.BIN", "F4.BIN", "F5.BIN", "F3.BIN", "F6.BIN"};
  expectArchived(all);
  EXPECT_EQ(std::filesystem::file_size(archive()), totalSize(all));
  uint64_t expectedStart = 0;
  for (const auto& record : m_records) {
    EXPECT_EQ(record->startPosition, expectedStart) << record->fileName;
    expectedStart += record->fileSize;
  }
  EXPECT_EQ(testsupport::fileDigest(s_card->image), before) << "the pass wrote to the card";
}

// Files are visited in list order: F1 5000, F4 70000 (fragmented), F5 100, F3 0, F6 4096 bytes.
TEST_P(ArchiveLimit, ArchivesOnlyWhatStaysBelowTheLimit) {
  const LimitCase& c = GetParam();
  const uint32_t limit = c.limit + static_cast<uint32_t>(totalSize(c.limitOf));
  runArchivePass(inputs(limit, folder()));
  expectArchived(c.archived);
  EXPECT_EQ(std::filesystem::file_size(archive()), totalSize(c.archived));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ArchiveLimit,
    testing::Values(LimitCase{"zero_archives_nothing", 0, {}, {}},
                    // F1 + F4 would make the archive exactly as long as the limit; smaller files after
                    // F4 still fit.
                    LimitCase{"exactly_the_limit_is_too_much", 0, {"F1.BIN", "F4.BIN"},
                              {"F1.BIN", "F5.BIN", "F3.BIN", "F6.BIN"}},
                    LimitCase{"one_byte_more_fits", 1, {"F1.BIN", "F4.BIN"}, {"F1.BIN", "F4.BIN", "F3.BIN"}}),
    [](const testing::TestParamInfo<LimitCase>& param) { return std::string(param.param.name); });

TEST_F(ArchivePassTest, SkipsExcludedRecords) {
  m_records[1]->excluded = 1;  // F4
  runArchivePass(inputs(kNoLimit, folder()));
  EXPECT_FALSE(m_records[1]->isReady());
  EXPECT_EQ(m_records[1]->restoreType, RESTORE_FROM_CLUSTER);
  m_records.erase(m_records.begin() + 1);
  for (const auto& record : m_records) {
    EXPECT_TRUE(record->isReady()) << record->fileName;
    EXPECT_EQ(record->restoreType, RESTORE_FROM_ARCHIVE_FILE) << record->fileName;
  }
  EXPECT_EQ(std::filesystem::file_size(archive()), totalSize({"F1.BIN", "F5.BIN", "F3.BIN", "F6.BIN"}));
}

TEST_F(ArchivePassTest, CancelBetweenRecordsKeepsWhatWasDone) {
  ArchivePassInputs in = inputs(kNoLimit, folder());
  const auto first = m_records[0];
  in.cancelled = [first] { return first->isReady(); };
  runArchivePass(in);
  EXPECT_TRUE(m_records[0]->isReady());
  EXPECT_EQ(m_records[0]->restoreType, RESTORE_FROM_ARCHIVE_FILE);
  for (size_t i = 1; i < m_records.size(); ++i) {
    EXPECT_FALSE(m_records[i]->isReady()) << m_records[i]->fileName;
    EXPECT_EQ(m_records[i]->restoreType, RESTORE_FROM_CLUSTER) << m_records[i]->fileName;
  }
  EXPECT_EQ(std::filesystem::file_size(archive()), s_card->files[0].size);
}

// A cluster list too short for the file's size must not make it an archived file: a restore would
// read the next file's bytes as its tail.
TEST_F(ArchivePassTest, ARecordWhoseClustersDoNotHoldItIsNotRelabelled) {
  m_records[0]->clusterList->pop_back();  // F1: 2 of its 3 clusters
  runArchivePass(inputs(kNoLimit, folder()));
  EXPECT_TRUE(m_records[0]->isReady());
  EXPECT_EQ(m_records[0]->restoreType, RESTORE_FROM_CLUSTER);
  EXPECT_EQ(m_records[1]->startPosition, 0u);
  EXPECT_TRUE(archived(*m_records[1]) == s_card->files[1].bytes);
}

TEST_F(ArchivePassTest, AFullDiskIsError112AndTheRecordKeepsItsRestoreType) {
  testsupport::SmallDisk disk(64 * 1024);  // room for F1, not for F4 after it
  REQUIRE_SMALL_DISK(disk);
  try {
    runArchivePass(inputs(kNoLimit, disk.folder()));
    FAIL() << "the pass filled the disk without an error";
  } catch (const QzIOException& error) {
    EXPECT_EQ(error.getErrorCode(), ERROR_DISK_FULL);
    EXPECT_STREQ(error.getErrorFileName(), "StdFATRescue.cpp");
    EXPECT_EQ(error.getErrorLineNo(), kSource.writeLine);
  }
  EXPECT_EQ(m_records[0]->restoreType, RESTORE_FROM_ARCHIVE_FILE);
  EXPECT_EQ(m_records[1]->restoreType, RESTORE_FROM_CLUSTER);
  EXPECT_FALSE(m_records[1]->isReady());
}

// A work folder whose path leaves no room for the archive's name is an error, never a cut path
// that would name another file.
TEST_F(ArchivePassTest, APathBeyond259CharactersIsError206) {
  const std::string longFolder = folder() + std::string(259 - folder().size() - 10, 'd') + "/";
  std::filesystem::create_directories(longFolder);
  try {
    runArchivePass(inputs(kNoLimit, longFolder));
    FAIL() << "the pass ran";
  } catch (const QzIOException& error) {
    EXPECT_EQ(error.getErrorCode(), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_EQ(error.getErrorLineNo(), kSource.createLine);
  }
  EXPECT_TRUE(std::filesystem::is_empty(longFolder));
  for (const auto& record : m_records) EXPECT_FALSE(record->isReady());
}

TEST(IsArchivable, StaysStrictlyBelowTheLimitWithoutWrapping) {
  struct Case {
    uint64_t length, size;
    uint32_t number, limit, count;
    int fits;
  };
  for (const Case& c : {Case{0, 99, 1, 100, 1, 1}, Case{0, 100, 1, 100, 1, 0}, Case{40, 59, 1, 100, 1, 1},
                        Case{40, 60, 1, 100, 1, 0}, Case{0, 0, 1, 0, 1, 0}, Case{0, 150, 2, 100, 3, 1},
                        Case{0, 100, 2, 100, 2, 0}, Case{5, UINT64_MAX - 3, 1, 100, 1, 0},
                        Case{UINT64_MAX, 1, 1, 100, 1, 0}}) {
    EXPECT_EQ(isArchivable(c.length, c.size, c.number, c.limit, c.count), c.fits)
        << c.length << " + " << c.size << " in archive " << c.number << " of " << c.count << " x " << c.limit;
  }
}
