// Files the file-system engine lists on cards made by mkfs.fat and mtools (live, fragmented and
// deleted photos, long names), written out by their restore type and compared with what icat reads
// for the same file.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fatrescue/StdFATRescue.h"
#include "tests/fatrescue/CardChecks.h"
#include "tests/fatrescue/CardTree.h"
#include "tests/fatrescue/EngineRun.h"
#include "tests/fatrescue/writer/WriterHarness.h"

namespace writertest {
namespace {

constexpr uint64_t MiB = 1ull << 20;
constexpr uint32_t kArchiveLimit = 0x20000000;

struct Volume {
  const char* name;
  fattest::FormatOptions format;
};

void PrintTo(const Volume& volume, std::ostream* os) { *os << volume.name; }

class FileSystemCard : public WriterTest<fattest::CardTest<testing::TestWithParam<Volume>>> {
 protected:
  void SetUp() override {
    fattest::CardTest<testing::TestWithParam<Volume>>::SetUp();
    if (IsSkipped()) return;
    m_card = std::make_unique<fattest::FatImage>(m_dir.file("card.img"), GetParam().format);
    fattest::fillCardTree(*m_card);
    m_contents = fattest::sleuthKitContents(*m_card);
  }

  // Every record comes out as icat reads the file of its first cluster.
  void expectEveryRecordAsTheSleuthKitReadsIt() {
    ASSERT_FALSE(m_list->empty());
    for (unsigned index = 0; index < m_list->size(); ++index) {
      const ARCHIVE_FILE_INFO& record = *(*m_list)[index];
      const std::string name = record.longFileName[0] ? record.longFileName : record.fileName;
      ASSERT_TRUE(record.clusterList && !record.clusterList->empty()) << name;
      const auto source = m_contents.find(record.clusterList->front());
      ASSERT_NE(source, m_contents.end()) << name << " is no file icat knows";
      std::string path = output(std::to_string(index));
      ASSERT_EQ(restore(index, path).code, 0u) << name;
      const Bytes restored = fileBytes(path);
      EXPECT_TRUE(std::string(restored.begin(), restored.end()) == source->second) << name << " differs from icat";
    }
  }

  std::unique_ptr<fattest::FatImage> m_card;
  std::map<uint32_t, std::string> m_contents;  // icat's bytes by first cluster
};

TEST_P(FileSystemCard, ArchivedFilesComeOutOfTheWorkArchiveAsIcatReadsThem) {
  {
    const fattest::OpenedCard opened(m_card->path());
    StdFATRescue& engine = *opened.engine();
    ASSERT_NE(engine.analyzeRescueLevel(), RESCUE_LEVEL_NONE);
    engine.setTempFolder(folder().c_str());
    engine.setArchiveFileInfo(kArchiveLimit, 1);
    engine.run(RUN_MODE_ARCHIVE);
    *m_list = fattest::recordsOf(engine);
  }
  for (const auto& record : *m_list) ASSERT_EQ(record->restoreType, RESTORE_FROM_ARCHIVE_FILE) << record->fileName;
  expectEveryRecordAsTheSleuthKitReadsIt();
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, FileSystemCard,
    testing::Values(
        Volume{"Fat16", {.imageBytes = 24 * MiB, .partitionStart = 2048, .partitionType = 0x06, .fatBits = 16,
                         .sectorsPerCluster = 4}},
        Volume{"Fat32", {.imageBytes = 40 * MiB, .fatBits = 32, .sectorsPerCluster = 1}}),
    [](const testing::TestParamInfo<Volume>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace writertest
