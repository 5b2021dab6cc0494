// Real files: TIFF pictures from the corpus and from libtiff's own tools, camera RAW headers, and
// files that crashed or exhausted other readers. Sizes are checked against what tiffdump and
// exiftool read from the files, outputs against the files themselves and tiffinfo.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "tests/plugins/tiff/TiffFixtures.h"
#include "tests/plugins/tiff/TiffToolOracle.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/TempDir.h"

using namespace tifftest;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kDataStart = 64;
constexpr uint32_t kSectorsPerCluster = 4;

std::vector<std::string> corpusFiles(const std::string& folder) {
  std::vector<std::string> files;
  const fs::path dir = fs::path(HALVOMEND_CORPUS_DIR) / folder;
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

#define REQUIRE_CORPUS(files, folder) \
  if ((files).empty()) GTEST_SKIP() << "skipped: ../shared/corpus/" << (folder) << " is not there"

// A chain of the clusters a file needs, in an order that scatters it over the card.
ClusterList scatteredChain(uint64_t bytes, uint32_t clusterBytes) {
  const auto count = static_cast<uint32_t>(std::max<uint64_t>(1, (bytes + clusterBytes - 1) / clusterBytes));
  ClusterList clusters;
  for (uint32_t i = 0; i < count; ++i) clusters.push_back(2 + (i % 2 ? i : 2 * count - i));
  return clusters;
}

std::string tiffinfoOf(const std::string& path) {
  auto result = testsupport::runCommand("tiffinfo " + testsupport::shellQuote(path) + " 2>&1");
  std::string text = result.output;
  const size_t name = text.find(path);
  if (name != std::string::npos) text.erase(name, path.size());
  return std::to_string(result.status) + ":" + text;
}

std::vector<uint8_t> prefix(const std::vector<uint8_t>& bytes, uint64_t size) {
  return {bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(size, bytes.size()))};
}

class TiffRealFiles : public testing::Test {
 protected:
  static void expectSize(uint64_t size, uint64_t toolSize, const ToolView& view) {
    if (view.hasSubIfds()) {
      EXPECT_GE(size, toolSize);
    } else {
      EXPECT_EQ(size, toolSize);
    }
  }

  testsupport::TempDir dir;
  TestCard card{8192};
  ZarnTiffRescue plugin;
  std::shared_ptr<FATTableInfo> table = handBuiltTable(kDataStart, kSectorsPerCluster);

  // Sizes the file as a run and as a scattered chain, writes both out and checks them against the
  // readers. The readers do not walk SubIFDs: a file with SubIFDs is at least as large as they say.
  // A whole file ends with the last thing its IFDs point to: it is sized as it is.
  void checkAgainstTools(const std::string& path, const std::string& extension = "TIF", bool whole = false) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> file = readWholeFile(path);
    ASSERT_EQ(plugin.checkFileFormat(file.data(), 4), 1);
    const auto view = viewWithTools(path);
    ASSERT_TRUE(view) << "the readers cannot read the file";

    card.lay(kFileLBA, file);
    const uint64_t endLBA = kFileLBA + sectorsFor(file.size()) - 1;
    const RunAnswer run = analyzeRun(plugin, kFileLBA, endLBA);
    const auto runSize = view->runSize();
    if (runSize && (run.result == 1 || !view->hasSubIfds())) {
      ASSERT_EQ(run.result, 1);
      expectSize(run.file.fileSize, *runSize, *view);
      if (whole) {
        EXPECT_EQ(run.file.fileSize, file.size());
      }
      EXPECT_EQ(run.extension(), extension);
      const std::string out = dir.file("run.tif");
      ASSERT_EQ(plugin.restoreSpecialFileFromSector(run.file.startLBA, run.file.startOffset, endLBA, out.c_str(),
                                                    run.file.fileSize),
                1);
      EXPECT_EQ(readWholeFile(out), prefix(file, run.file.fileSize));
    } else {
      EXPECT_TRUE(run.result == 0 || run.extension() == "JPG");
    }

    const ClusterList clusters = scatteredChain(file.size(), kSectorsPerCluster * 512);
    card.layAlongClusters(*table, clusters, 0, file);
    const ChainAnswer chain = analyzeChain(plugin, table, clusters, table->convertClusterToLBA(clusters.front()));
    ASSERT_EQ(chain.result, 1);
    EXPECT_EQ(chain.extension(), extension);
    expectSize(chain.file.fileSize, view->chainSize(), *view);
    if (whole) {
      EXPECT_EQ(chain.file.fileSize, file.size());
    }
    const std::string out = dir.file("chain.tif");
    ASSERT_EQ(plugin.restoreSpecialFileFromCluster(table.get(), table->convertClusterToLBA(clusters.front()), 0,
                                                   chain.file.clusters.get(), out.c_str(), chain.file.fileSize),
              1);
    EXPECT_EQ(readWholeFile(out), prefix(file, chain.file.fileSize));
    if (chain.file.fileSize == file.size()) {
      EXPECT_EQ(tiffinfoOf(out), tiffinfoOf(path));
    }
  }
};

}  // namespace

TEST_F(TiffRealFiles, CorpusTiffFilesAreSizedAsTheReadersSeeThem) {
  REQUIRE_TOOL("tiffdump");
  REQUIRE_TOOL("exiftool");
  const auto files = corpusFiles("tiff");
  REQUIRE_CORPUS(files, "tiff");
  for (const std::string& path : files) {
    const std::vector<uint8_t> header = testsupport::readBytes(path, 0, 4);
    if (header.size() == 4 && header[2] == 43) {  // BigTIFF
      EXPECT_EQ(plugin.checkFileFormat(header.data(), 4), 0) << path;
      continue;
    }
    checkAgainstTools(path);
  }
}

TEST_F(TiffRealFiles, LibtiffToolFilesAreSizedAsTheReadersSeeThem) {
  REQUIRE_TOOL("ppm2tiff");
  REQUIRE_TOOL("tiffcp");
  REQUIRE_TOOL("tiffset");
  REQUIRE_TOOL("exiftool");
  // A 64 x 48 colour gradient, as libtiff's own tools write it in every layout they know.
  std::string ppm = "P6\n64 48\n255\n";
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ppm += {static_cast<char>(x * 4), static_cast<char>(y * 5), static_cast<char>(x + y)};
  const std::string source = dir.file("gradient.ppm");
  writeWholeFile(source, std::vector<uint8_t>(ppm.begin(), ppm.end()));
  const std::string base = dir.file("base.tif");
  testsupport::runOrFail("ppm2tiff -c none -r 16 " + testsupport::shellQuote(source) + " " + testsupport::shellQuote(base));

  struct Variant {
    const char* name;
    const char* tiffcp;  // options, or the extra input of a multi-page file
    const char* make;    // set with tiffset, or null
    const char* extension;
    const char* exiftool = nullptr;  // tags exiftool writes afterwards, or null
  };
  // exiftool writes an Exif IFD with an Interoperability IFD, and a GPS IFD, all with values of
  // RATIONAL type.
  const char* const kExifTags = "-ExposureTime=1/125 -FNumber=2.8 -InteropIndex=R98 -GPSLatitude=48.5 "
                                "-GPSLatitudeRef=N -GPSAltitude=512.25";
  const Variant variants[] = {
      {"none.tif", "-c none", nullptr, "TIF"},     {"lzw.tif", "-c lzw", nullptr, "TIF"},
      {"deflate.tif", "-c zip", nullptr, "TIF"},   {"jpeg.tif", "-c jpeg", nullptr, "TIF"},
      {"tiles.tif", "-t -w 16 -l 16", nullptr, "TIF"}, {"bigendian.tif", "-B -c lzw", nullptr, "TIF"},
      {"rows.tif", "-r 5", nullptr, "TIF"},         {"multipage.tif", "-c lzw BASE", nullptr, "TIF"},
      {"canon.tif", "-c lzw", "Canon EOS 5D", "CR2"},
      {"exif.tif", "-c lzw", nullptr, "TIF", kExifTags},
      {"exif-tiles.tif", "-t -w 16 -l 16", nullptr, "TIF", kExifTags},
  };
  for (const Variant& v : variants) {
    std::string options = v.tiffcp;
    const size_t at = options.find("BASE");
    if (at != std::string::npos) options.replace(at, 4, testsupport::shellQuote(base));
    const std::string path = dir.file(v.name);
    testsupport::runOrFail("tiffcp " + options + " " + testsupport::shellQuote(base) + " " + testsupport::shellQuote(path));
    if (v.make) testsupport::runOrFail("tiffset -s 271 " + testsupport::shellQuote(v.make) + " " + testsupport::shellQuote(path));
    if (v.exiftool)
      testsupport::runOrFail("exiftool -q -overwrite_original " + std::string(v.exiftool) + " " + testsupport::shellQuote(path));
    // libtiff writes nothing that its IFDs do not point to; exiftool pads the file to an even length.
    checkAgainstTools(path, v.extension, v.exiftool == nullptr);
  }
}

TEST_F(TiffRealFiles, RawHeadersAreNamedByTheirCamera) {
  REQUIRE_TOOL("tiffdump");
  REQUIRE_TOOL("exiftool");
  const auto files = corpusFiles("raw-headers");
  REQUIRE_CORPUS(files, "raw-headers");
  // Makers as exiftool reads them: Canon (CR2, and the DNG of a Canon camera), NIKON CORPORATION
  // with a StandardID, Leaf.
  const std::map<std::string, std::string> tiffBased = {
      {"CanonRaw.cr2", "CR2"}, {"DNG.dng", "CR2"}, {"Nikon.nef", "NEF"}, {"PhaseOne.iiq", "TIF"}};
  for (const std::string& path : files) {
    const std::string name = fs::path(path).filename().string();
    const auto known = tiffBased.find(name);
    if (known != tiffBased.end()) {
      checkAgainstTools(path, known->second);
      continue;
    }
    // The others have headers of their own (RW2's "IIU", RAF, MRW, X3F) or are JPEG files.
    const std::vector<uint8_t> header = testsupport::readBytes(path, 0, 512);
    EXPECT_EQ(plugin.checkFileFormat(header.data(), static_cast<unsigned long>(header.size())), 0) << name;
  }
}

TEST_F(TiffRealFiles, BrokenFilesAreAnalysedWithinTheirRegion) {
  const auto files = corpusFiles("tiff-broken");
  REQUIRE_CORPUS(files, "tiff-broken");
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> file = readWholeFile(path);
    card.lay(kFileLBA, file);
    card.card().clearReads();
    const uint64_t endLBA = kFileLBA + sectorsFor(file.size()) - 1;
    analyzeRun(plugin, kFileLBA, endLBA);
    EXPECT_TRUE(card.sectorsReadOutside(TestCard::sectorRange(kFileLBA, endLBA)).empty());

    const ClusterList clusters = scatteredChain(file.size(), kSectorsPerCluster * 512);
    card.layAlongClusters(*table, clusters, 0, file);
    card.card().clearReads();
    analyzeChain(plugin, table, clusters, table->convertClusterToLBA(clusters.front()));
    EXPECT_TRUE(card.sectorsReadOutside(TestCard::chainSectors(*table, clusters, 0)).empty());
  }
}

TEST_F(TiffRealFiles, EmbeddedCameraJpegIsFoundAndWrittenOut) {
  REQUIRE_TOOL("cjpeg");
  REQUIRE_TOOL("djpeg");
  std::string ppm = "P6\n96 64\n255\n";
  for (int i = 0; i < 96 * 64; ++i) ppm += {static_cast<char>(i), static_cast<char>(i / 96 * 4), static_cast<char>(i % 96)};
  const std::string source = dir.file("preview.ppm");
  writeWholeFile(source, std::vector<uint8_t>(ppm.begin(), ppm.end()));
  const std::string jpegPath = dir.file("preview.jpg");
  testsupport::runOrFail("cjpeg -quality 90 -outfile " + testsupport::shellQuote(jpegPath) + " " +
                         testsupport::shellQuote(source));
  const std::vector<uint8_t> jpeg = readWholeFile(jpegPath);

  // A RAW file whose raw data runs far beyond what is left of it, with its full-size preview.
  TiffBuilder tiff;
  tiff.padTo(0x333, 0x11);
  const uint32_t jpegOffset = tiff.append(jpeg);
  const uint32_t raw = tiff.appendIfd(imageEntries(tiff, tiff.size(), 1 << 26));
  auto entries = imageEntries(tiff, 0, 0, 6);
  entries.erase(entries.begin() + 1, entries.end());
  entries.push_back(tiff.longs(JPEG_OFFSET, {jpegOffset}));
  entries.push_back(tiff.longs(JPEG_LENGTH, {static_cast<uint32_t>(jpeg.size())}));
  entries.push_back(tiff.ascii(MAKE, "NIKON CORPORATION"));
  entries.push_back(tiff.bytes(STANDARD_ID, BYTE, {1, 0, 0, 0}));
  tiff.setFirstIfd(tiff.appendIfd(entries, raw));
  tiff.padTo(tiff.size() + 4096, 0x22);

  const auto decodes = [this](const std::string& path) {
    return testsupport::runCommand("djpeg -outfile " + testsupport::shellQuote(dir.file("out.ppm")) + " " +
                                   testsupport::shellQuote(path))
               .status == 0;
  };

  card.lay(kFileLBA, tiff.bytes());
  const uint64_t endLBA = kFileLBA + sectorsFor(tiff.size()) - 1;
  const RunAnswer run = analyzeRun(plugin, kFileLBA, endLBA);
  ASSERT_EQ(run.result, 1);
  EXPECT_EQ(run.extension(), "JPG");
  const std::string runOut = dir.file("run.jpg");
  ASSERT_EQ(plugin.restoreSpecialFileFromSector(run.file.startLBA, run.file.startOffset, endLBA, runOut.c_str(),
                                                run.file.fileSize),
            1);
  EXPECT_EQ(readWholeFile(runOut), jpeg);
  EXPECT_TRUE(decodes(runOut));

  const ClusterList clusters = scatteredChain(tiff.size() + 1024, kSectorsPerCluster * 512);
  card.layAlongClusters(*table, clusters, 2, tiff.bytes());
  const ChainAnswer chain = analyzeChain(plugin, table, clusters, table->convertClusterToLBA(clusters.front()) + 2);
  ASSERT_EQ(chain.result, 1);
  EXPECT_EQ(chain.extension(), "JPG");
  const uint64_t firstSector = table->convertClusterToLBA(chain.file.clusters->front());
  ASSERT_LT(chain.file.startLBA - firstSector, kSectorsPerCluster);
  const std::string chainOut = dir.file("chain.jpg");
  ASSERT_EQ(plugin.restoreSpecialFileFromCluster(table.get(), chain.file.startLBA, chain.file.startOffset,
                                                 chain.file.clusters.get(), chainOut.c_str(), chain.file.fileSize),
            1);
  EXPECT_EQ(readWholeFile(chainOut), jpeg);
  EXPECT_TRUE(decodes(chainOut));
}
