// The carving with the real plug-ins on cards the real tools build: pictures that ImageMagick and
// exiftool make (EXIF first, as cameras write it) and a TIFF file, put on a FAT32 card by mtools and
// then deleted, formatted over, or left without any file system. Whatever the card still holds
// comes back byte for byte, each file once, and nothing is written to the card; the carving finds
// the same whether it reads the card itself or takes what the analysis read from its record.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "common/QzSectorStream.h"
#include "controller/FileFormatRescue.h"
#include "fatrescue/StdFATRescue.h"
#include "tests/fatrescue/EngineRun.h"
#include "tests/fatrescue/FatImage.h"
#include "tests/support/CameraFiles.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/RecordText.h"
#include "tests/support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::runOrFail;
using testsupport::shellQuote;

constexpr char kLetter = 'T';  // the letter the engine runs use
constexpr uint64_t kCardBytes = 256ull << 20;
constexpr int kSectorsPerCluster = 4;

struct Picture {
  std::string name;  // on the card, in DCIM/100HALVO
  Bytes bytes;
};

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Made once per test program: four EXIF pictures of different sizes and a TIFF file.
class RealCardCarving : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* tool : {"convert", "exiftool", "mkfs.fat", "mcopy"})
      if (!testsupport::toolAvailable(tool)) return;
    s_folder = new testsupport::TempDir();
    s_pictures = new std::vector<Picture>();
    const int sizes[][2] = {{640, 480}, {320, 240}, {800, 600}, {480, 360}};
    for (int i = 0; i < 4; ++i) {
      const std::string name = "IMG_000" + std::to_string(i + 1) + ".JPG";
      testsupport::makeCameraJpeg(s_folder->file(name), sizes[i][0], sizes[i][1], i + 11);
      s_pictures->push_back({name, readFile(s_folder->file(name))});
    }
    const std::string tiff = s_folder->file("IMG_0005.TIF");
    testsupport::makeCameraTiff(tiff, 300, 200, 5);
    s_pictures->push_back({"IMG_0005.TIF", readFile(tiff)});
  }

  static void TearDownTestSuite() {
    delete s_pictures;
    delete s_folder;
  }

  void SetUp() override {
    if (!s_pictures) GTEST_SKIP() << "skipped: convert, exiftool, mkfs.fat or mcopy is not installed";
    image = std::make_unique<fattest::FatImage>(
        work.file("card.img"),
        fattest::FormatOptions{.imageBytes = kCardBytes, .sectorsPerCluster = kSectorsPerCluster});
  }

  // The pictures into a folder of the card ("" for the root directory).
  void putPictures(const std::string& folder) {
    if (!folder.empty()) image->makeDirectory(folder);
    for (const Picture& picture : *s_pictures)
      runOrFail("MTOOLS_SKIP_CHECK=1 mcopy -i " + shellQuote(image->path()) + " " +
                shellQuote(s_folder->file(picture.name)) + " " + shellQuote("::/" + folder + "/" + picture.name));
  }

  struct Carving {
    std::shared_ptr<FATTableInfo> table;
    ArchiveFileVector listed;
    ArchiveFileVector carved;
  };

  // Carves the card as the controller does after the file-system analysis: with its skip table,
  // its list and its last sector, or, without a usable file system, the whole card. With readOnce
  // the carving takes the hits of what the analysis read from its record.
  Carving carveOnce(bool withFileSystem, bool readOnce) {
    Carving carving;
    fattest::OpenedCard card(image->path());
    FileFormatRescue engine;
    if (withFileSystem) {
      const auto record = engine.newScanRecord();
      if (readOnce) {
        card.engine()->setSectorRunObserver(record);
        engine.setScanRecord(record);
      }
      EXPECT_NE(card.engine()->analyzeRescueLevel(), RESCUE_LEVEL_NONE);
      carving.table = std::make_shared<FATTableInfo>(*card.engine()->getSkipFATTableInfo());
      carving.listed = fattest::recordsOf(*card.engine());
      engine.setFATTableInfo(carving.table);
      engine.setFatFileVector(std::make_shared<ArchiveFileVector>(carving.listed));
      engine.setLastSector(card.engine()->getAvailableLastSector());
    }
    EXPECT_EQ(engine.getNumberOfPlugins(), 2u);
    engine.setDriveLetter(kLetter);
    engine.setCancel(0);
    engine.setArchiveFolder(work.path().string() + "/");
    engine.run();
    carving.carved = *engine.getArchiveFileVector();
    return carving;
  }

  // Carves the card with every scan reading it and then with the carving taking what the analysis
  // read from its record: both give the same records.
  void carve(bool withFileSystem) {
    const std::string before = testsupport::fileDigest(image->path());
    const Carving everyScan = carveOnce(withFileSystem, false);
    const Carving once = carveOnce(withFileSystem, true);
    EXPECT_EQ(testsupport::recordTexts(once.listed), testsupport::recordTexts(everyScan.listed));
    EXPECT_EQ(testsupport::recordTexts(once.carved), testsupport::recordTexts(everyScan.carved));
    table = once.table;
    listed = once.listed;
    carved = once.carved;
    EXPECT_EQ(testsupport::fileDigest(image->path()), before) << "the card was written to";
  }

  // A record's bytes as its restore type places them.
  Bytes bytesOf(const ARCHIVE_FILE_INFO& record) const {
    const uint32_t bps = 512;
    if (record.restoreType == RESTORE_FROM_ARCHIVE_FILE)
      return testsupport::readBytes(work.file(record.archiveFileName), record.startPosition, record.fileSize);
    if (record.restoreType == RESTORE_FROM_SECTOR)
      return testsupport::readBytes(image->path(), record.startPosition * bps + record.startOffset, record.fileSize);
    Bytes bytes;
    if (!record.clusterList || !table) return bytes;
    uint64_t skip = record.sectorOffset * bps + record.startOffset;
    const uint64_t clusterBytes = uint64_t{bps} * kSectorsPerCluster;
    for (const uint32_t cluster : *record.clusterList) {
      if (bytes.size() >= record.fileSize) break;
      const Bytes part =
          testsupport::readBytes(image->path(), table->convertClusterToLBA(cluster) * bps + skip, clusterBytes - skip);
      bytes.insert(bytes.end(), part.begin(), part.end());
      skip = 0;
    }
    bytes.resize(std::min<uint64_t>(bytes.size(), record.fileSize));
    return bytes;
  }

  // The records, listed or carved and not hidden, that hold exactly the picture's bytes.
  std::vector<const ARCHIVE_FILE_INFO*> holding(const Picture& picture) const {
    std::vector<const ARCHIVE_FILE_INFO*> found;
    for (const ArchiveFileVector* list : {&listed, &carved})
      for (const auto& record : *list)
        if (!record->isExcluded() && record->fileSize == picture.bytes.size() && bytesOf(*record) == picture.bytes)
          found.push_back(record.get());
    return found;
  }

  void expectEveryPictureOnceAndNothingElseCarved() const {
    for (const Picture& picture : *s_pictures) EXPECT_EQ(holding(picture).size(), 1u) << picture.name;
    for (const auto& record : carved) {
      EXPECT_TRUE(record->isReady());
      const bool isAPicture = std::any_of(s_pictures->begin(), s_pictures->end(),
                                          [&](const Picture& p) { return bytesOf(*record) == p.bytes; });
      EXPECT_TRUE(isAPicture) << "a carved " << record->fileName << " of " << record->fileSize << " bytes";
    }
  }

  static testsupport::TempDir* s_folder;
  static std::vector<Picture>* s_pictures;

  testsupport::TempDir work;
  std::unique_ptr<fattest::FatImage> image;
  std::shared_ptr<FATTableInfo> table;
  ArchiveFileVector listed;
  ArchiveFileVector carved;
};

testsupport::TempDir* RealCardCarving::s_folder = nullptr;
std::vector<Picture>* RealCardCarving::s_pictures = nullptr;

TEST_F(RealCardCarving, DeletedPicturesAreConfirmedByThePluginsAndNotCarvedAgain) {
  putPictures("DCIM");
  for (const char* name : {"IMG_0002.JPG", "IMG_0004.JPG", "IMG_0005.TIF"}) image->remove(std::string("DCIM/") + name);
  carve(true);
  expectEveryPictureOnceAndNothingElseCarved();
  for (const char* name : {"IMG_0002.JPG", "IMG_0004.JPG", "IMG_0005.TIF"}) {
    const Picture& picture =
        *std::find_if(s_pictures->begin(), s_pictures->end(), [&](const Picture& p) { return p.name == name; });
    const auto records = holding(picture);
    ASSERT_EQ(records.size(), 1u) << name;
    EXPECT_EQ(records[0]->rescueKind, RESCUE_KIND_FAT_FORMAT_CHECKED) << name;
  }
}

TEST_F(RealCardCarving, PicturesOfACardFormattedOverAreCarvedFromItsFreeClusters) {
  // In the root directory, whose entries the new format wipes: only their content is left.
  putPictures("");
  runOrFail("mkfs.fat -F 32 -s " + std::to_string(kSectorsPerCluster) + " " + shellQuote(image->path()) +
            " >/dev/null");
  carve(true);
  expectEveryPictureOnceAndNothingElseCarved();
  for (const Picture& picture : *s_pictures) {
    const auto records = holding(picture);
    ASSERT_EQ(records.size(), 1u) << picture.name;
    EXPECT_EQ(records[0]->rescueKind, RESCUE_KIND_CARVED);
    EXPECT_EQ(records[0]->restoreType, RESTORE_FROM_ARCHIVE_FILE);
    EXPECT_EQ(std::string(records[0]->fileName), picture.name.substr(picture.name.size() - 4)) << picture.name;
  }
}

TEST_F(RealCardCarving, PicturesOfACardWithoutFileSystemAreCarvedFromItsSectors) {
  putPictures("DCIM");
  // The boot sectors, the FATs and the root directory are wiped; the pictures' clusters stay.
  const auto& layout = image->layout();
  testsupport::writeBytes(image->path(), 0, Bytes(layout.clusterOffset(3), 0));
  carve(false);
  expectEveryPictureOnceAndNothingElseCarved();
  for (const Picture& picture : *s_pictures) {
    const auto records = holding(picture);
    ASSERT_EQ(records.size(), 1u) << picture.name;
    EXPECT_EQ(records[0]->rescueKind, RESCUE_KIND_CARVED);
    EXPECT_EQ(records[0]->clusterList, nullptr);
  }
}

}  // namespace
