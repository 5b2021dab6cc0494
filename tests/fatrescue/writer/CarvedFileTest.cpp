// Pictures found by content, written by the restore types the carving engine gives them: from a run
// of sectors (2) or by the plug-in that found them (3), along runs and fragmented cluster chains,
// pictures inside multi-picture files and TIFF files among them, checked with djpeg and tiffinfo; in
// operator mode exactly the records' bytes become zeros on the card.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "fatrescue/FATTableInfo.h"
#include "plugins/tiff/ZarnTiffRescue.h"
#include "tests/fatrescue/writer/WriterHarness.h"
#include "tests/plugins/jpg/JpegFixtures.h"
#include "tests/support/Command.h"

namespace writertest {
namespace {

using jpegtest::CardImage;
using jpegtest::Found;
using jpegtest::Layout;

struct Picture {
  const char* name;
  Bytes (*make)();
  bool tiff = false;
};

Bytes exif() { return jpegtest::readFile(jpegtest::pictures().exif); }

Bytes multiPicture(const char* name, bool secondLost, const std::string& options) {
  const auto& pictures = jpegtest::pictures();
  std::string second = pictures.second;
  if (secondLost) {
    second = jpegtest::workFolder().file(std::string(name) + "-second.jpg");
    jpegtest::writeFile(second, jpegtest::withMainPictureLost(jpegtest::readFile(pictures.second)));
  }
  return jpegtest::readFile(jpegtest::makeMpo(std::string(name) + ".mpo", {pictures.exif, second}, options));
}

// A TIFF file as ImageMagick writes it, its first directory put ahead of the image data by exiftool,
// as cameras write it.
Bytes tiffPicture() {
  static const Bytes bytes = [] {
    const std::string path = jpegtest::workFolder().file("picture.tif");
    const std::string quoted = testsupport::shellQuote(path);
    testsupport::runOrFail("convert -size 300x200 -seed 5 plasma:fractal -compress none " + quoted);
    testsupport::runOrFail("exiftool -q -overwrite_original -Make=Halvomend -Model=Card " + quoted);
    return jpegtest::readFile(path);
  }();
  return bytes;
}

// The file a reader of its format takes without complaint.
void expectReadable(const Bytes& file, bool tiff) {
  if (!tiff) {
    jpegtest::expectDecodes(file);
    return;
  }
  const std::string path = jpegtest::workFolder().file(jpegtest::testFileName(".tif"));
  jpegtest::writeFile(path, file);
  EXPECT_EQ(testsupport::runCommand("tiffinfo " + testsupport::shellQuote(path) + " >/dev/null").status, 0);
}

// Pictures only the plug-in can write: rebuilt from their thumbnail.
const Picture kLostPicture{"LostPicture", [] { return jpegtest::withMainPictureLost(exif()); }};
const Picture kSecondPictureLost{"SecondPictureLost", [] { return multiPicture("secondLost", true, ""); }};

const Picture kPictures[] = {
    {"Picture", exif},
    {"Tiff", tiffPicture, true},
    kLostPicture,
    // two records, the second inside the file: copied as it lies, or rebuilt from its thumbnail
    {"TwoOfThree", [] { return multiPicture("twoOfThree", false, "--declare 3"); }},
    kSecondPictureLost,
};

void PrintTo(const Picture& picture, std::ostream* os) { *os << picture.name; }

// The card bytes of a file along a chain, from byte `first` of its first cluster on.
std::vector<CardBytes> chainBytes(const FATTableInfo& table, const ClusterList& clusters, uint64_t first,
                                  uint64_t size) {
  const uint64_t clusterBytes = uint64_t{table.getSectorPerCluster()} * kSectorSize;
  std::vector<CardBytes> ranges;
  for (size_t k = 0; k < clusters.size() && size != 0; ++k, first = 0) {
    const uint64_t length = std::min(clusterBytes - first, size);
    ranges.push_back({table.convertClusterToLBA(clusters[k]) * kSectorSize + first, length});
    size -= length;
  }
  return ranges;
}

class CarvedFiles : public WriterTest<testing::TestWithParam<std::tuple<Picture, Layout, int>>> {
 protected:
  // The record the carving engine makes of a found file; false for one it writes along the cluster
  // chain (restore type 1), which the file-system cards test.
  bool addRecordOf(const Found& found, const CardImage& image, TandrelPluginInterface& plugin) {
    const auto& table = image.table();
    if (table && !found.restoreByPlugin) return false;
    ARCHIVE_FILE_INFO& record = add(found.restoreByPlugin ? RESTORE_SPECIAL_FILE_FORMAT : RESTORE_FROM_SECTOR,
                                    ("." + found.extension).c_str());
    record.fileSize = found.fileSize;
    record.startOffset = found.startOffset;
    record.restorePlugin = &plugin;
    if (table) {
      record.clusterList = found.clusters;
      record.startPosition = found.clusters->front();
      record.sectorOffset = found.startLBA - table->convertClusterToLBA(found.clusters->front());
    } else {
      record.startPosition = found.startLBA;
      record.endLBA = found.endLBA;
    }
    return true;
  }

  std::vector<CardBytes> cardBytesOf(const ARCHIVE_FILE_INFO& record, const CardImage& image) const {
    if (!record.clusterList) return {{record.startPosition * kSectorSize + record.startOffset, record.fileSize}};
    return chainBytes(*image.table(), *record.clusterList, record.sectorOffset * kSectorSize + record.startOffset,
                      record.fileSize);
  }
};

TEST_P(CarvedFiles, ComeOutAsTheirSourceAndClearExactlyTheirBytes) {
  REQUIRE_FIXTURE_TOOLS();
  const auto& [picture, layout, operatorMode] = GetParam();
  if (picture.tiff) REQUIRE_TOOL("tiffinfo");
  const CardImage image(jpegtest::testFileName(), picture.make(), layout);
  jpegtest::OpenCard card(image.path());
  ZarnJpgRescue jpeg;
  ZarnTiffRescue tiff;
  TandrelPluginInterface& plugin = picture.tiff ? static_cast<TandrelPluginInterface&>(tiff) : jpeg;
  m_control.setFATTableInfo(image.table());
  const std::vector<Found> found = jpegtest::analyze(plugin, image);
  ASSERT_FALSE(found.empty());

  // What each record must come out as, taken before anything on the card is cleared: the bytes where
  // it lies, or what the plug-in itself writes for it.
  std::vector<Bytes> expected;
  for (const Found& file : found) {
    if (!addRecordOf(file, image, plugin)) continue;
    if (!file.restoreByPlugin) {
      expected.push_back(file.bytes);
      continue;
    }
    const std::string rebuilt = output("rebuilt" + std::to_string(expected.size()));
    jpegtest::restore(plugin, image, file, rebuilt);
    expected.push_back(fileBytes(rebuilt));
  }
  ASSERT_FALSE(m_list->empty());

  const Bytes before = fileBytes(image.path());
  std::vector<CardBytes> cleared;
  for (unsigned index = 0; index < m_list->size(); ++index) {
    SCOPED_TRACE("record " + std::to_string(index));
    std::string path = output("restored" + std::to_string(index) + ".jpg");
    ASSERT_EQ(restore(index, path, operatorMode).code, 0u);
    EXPECT_EQ(m_control.getRestoreProgress(), 99u);
    const Bytes restored = fileBytes(path);
    EXPECT_TRUE(restored == expected[index]) << "the restored file is not its source";
    expectReadable(restored, picture.tiff);
    for (const CardBytes& range : cardBytesOf(*(*m_list)[index], image)) cleared.push_back(range);
  }
  const Bytes after = fileBytes(image.path());
  EXPECT_TRUE(after == (operatorMode ? withZeros(before, cleared) : before))
      << "the card holds other changes than the files' bytes cleared";
}

INSTANTIATE_TEST_SUITE_P(Run, CarvedFiles,
                         testing::Combine(testing::ValuesIn(kPictures), testing::Values(jpegtest::kRun),
                                          testing::Values(0, 1)));
INSTANTIATE_TEST_SUITE_P(Chain, CarvedFiles,
                         testing::Combine(testing::Values(kLostPicture, kSecondPictureLost),
                                          testing::Values(jpegtest::kChain, jpegtest::kFragmented,
                                                          jpegtest::kFragmentedWithOffset),
                                          testing::Values(0, 1)));

}  // namespace
}  // namespace writertest
