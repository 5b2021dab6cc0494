// Whole rescues of cards of old data (pseudo-random bytes under a file system, a recording and
// pictures) with each sector read once, the later scans taking what they look for from what the
// first read found, against rescues in which every scan reads the card itself: the same records
// in the same order and the same bytes saved, and the card read once but for the files' own
// sectors and the searches of its first sectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "common/QzException.h"
#include "tests/avchd/AvchdTestCards.h"
#include "tests/controller/ControllerFixtures.h"
#include "tests/support/CameraFiles.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/RecordText.h"
#include "tests/support/ScopedDrive.h"

namespace controllertest {
namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::shellQuote;

constexpr uint64_t kCardBytes = 40ull << 20;
constexpr uint64_t kCardSectors = kCardBytes / 512;

struct Span {
  uint64_t first;
  uint64_t end;
};

// A card in the test's folder, with the sectors that hold its files.
struct OldDataCard {
  std::string image;
  std::vector<Span> files;
};

// Pseudo-random old data over the whole card, as a card that was used before it was formatted.
void fillWithOldData(const std::string& image) {
  std::mt19937_64 random(24);
  Bytes bytes(kCardBytes);
  for (size_t i = 0; i < bytes.size(); i += 8) {
    const uint64_t value = random();
    std::copy_n(reinterpret_cast<const uint8_t*>(&value), 8, bytes.begin() + static_cast<ptrdiff_t>(i));
  }
  testsupport::writeBytes(image, 0, bytes);
}

// Where each file lies on the card: in one run, as mtools writes a file on a new format.
std::vector<Span> sectorsOf(const std::string& image, const std::vector<std::string>& files) {
  const Bytes card = avchdtest::fileBytes(image);
  std::vector<Span> spans;
  for (const std::string& file : files) {
    const Bytes bytes = avchdtest::fileBytes(file);
    const auto at = std::search(card.begin(), card.end(), bytes.begin(), bytes.end());
    EXPECT_NE(at, card.end()) << file << " is not on the card in one run";
    const auto first = static_cast<uint64_t>(at - card.begin()) / 512;
    spans.push_back({first, first + (bytes.size() + 511) / 512 + 1});
  }
  return spans;
}

struct CardCase {
  const char* name;
  // Makes the card from a recording and two pictures.
  std::function<void(const std::string& image, const std::vector<std::string>& files)> make;
};

void mcopy(const std::string& image, const std::string& file, const std::string& name) {
  testsupport::runOrFail("MTOOLS_SKIP_CHECK=1 mcopy -i " + shellQuote(image) + " " + shellQuote(file) + " ::" + name);
}

void formatFat32(const std::string& image) {
  testsupport::runOrFail("mkfs.fat -F 32 -s 1 -S 512 " + shellQuote(image) + " >/dev/null");
}

void withFilesDeleted(const std::string& image, const std::vector<std::string>& files) {
  formatFat32(image);
  mcopy(image, files[0], "00001.MTS");
  mcopy(image, files[1], "IMG_0001.JPG");
  mcopy(image, files[2], "IMG_0002.JPG");
  testsupport::runOrFail("MTOOLS_SKIP_CHECK=1 mdel -i " + shellQuote(image) + " ::00001.MTS ::IMG_0002.JPG");
}

const CardCase kCards[] = {
    {"Fat32WithFilesDeleted", withFilesDeleted},
    {"Fat32FormattedOver",
     [](const std::string& image, const std::vector<std::string>& files) {
       withFilesDeleted(image, files);
       formatFat32(image);
     }},
    {"WithoutFileSystem",
     [](const std::string& image, const std::vector<std::string>& files) {
       const uint64_t sectors[] = {20000, 40001, 60002};
       for (size_t i = 0; i < files.size(); ++i)
         testsupport::writeBytes(image, sectors[i] * 512, avchdtest::fileBytes(files[i]));
     }},
};

struct Rescue {
  std::vector<std::string> records;
  std::vector<std::string> saved;  // the digest of each record's saved file
  std::vector<uint32_t> readsOfSector;
};

Rescue rescue(const std::string& image, int readOnce, const testsupport::TempDir& folder) {
  Rescue result;
  HeldCard held(image, 0);
  testsupport::ScopedDrive drive(testsupport::providedDrive(kCardLetter, held.card));
  TestController controller;
  controller.setReadOnce(readOnce);
  controller.rescue(kCardLetter, 1);
  pollToEnd(controller);
  result.records = testsupport::recordTexts(mergedRecords(controller));
  result.readsOfSector.assign(kCardSectors, 0);
  for (const carvingtest::ReadCall& read : held.card->reads())
    for (uint64_t s = read.firstSector; s < read.firstSector + read.sectors && s < kCardSectors; ++s)
      ++result.readsOfSector[s];
  for (unsigned i = 0; i < controller.getNumberOfRescueFiles(); ++i) {
    std::string path = folder.file(std::to_string(readOnce) + "-" + std::to_string(i));
    try {
      controller.saveFile(i, path.data(), 0);
      result.saved.push_back(testsupport::fileDigest(path));
    } catch (const QzIOException& error) {
      result.saved.push_back("error " + std::to_string(error.getErrorCode()));
    }
  }
  return result;
}

class ReadOnce : public testing::TestWithParam<CardCase> {
 protected:
  static void SetUpTestSuite() {
    for (const char* tool : {"mkfs.fat", "mcopy", "ffmpeg"})
      if (!testsupport::toolAvailable(tool)) return;
    if (!testsupport::missingCameraTool().empty()) return;
    s_pictures = new testsupport::TempDir();
    testsupport::makeCameraJpeg(s_pictures->file("a.jpg"), 640, 480, 3);
    testsupport::makeCameraJpeg(s_pictures->file("b.jpg"), 800, 600, 4);
  }
  static void TearDownTestSuite() {
    delete s_pictures;
    s_pictures = nullptr;
  }
  void SetUp() override {
    if (!s_pictures) GTEST_SKIP() << "skipped: mkfs.fat, mcopy, ffmpeg, convert or exiftool is not installed";
  }

  static testsupport::TempDir* s_pictures;
  PrivateTemporaryFolder temporary;
  testsupport::TempDir folder;
};

testsupport::TempDir* ReadOnce::s_pictures = nullptr;

TEST_P(ReadOnce, GivesTheRescueOfScansThatEachReadTheCardAndReadsItOnce) {
  const std::vector<std::string> files{avchdtest::fixtureStream(avchdtest::firstRecording()), s_pictures->file("a.jpg"),
                                       s_pictures->file("b.jpg")};
  const std::string image = folder.file("card.img");
  testsupport::createImage(image, kCardBytes);
  fillWithOldData(image);
  GetParam().make(image, files);
  const std::vector<Span> fileSectors = sectorsOf(image, files);

  const Rescue everyScan = rescue(image, 0, folder);
  const Rescue once = rescue(image, 1, folder);
  EXPECT_EQ(once.records, everyScan.records);
  EXPECT_EQ(once.saved, everyScan.saved);

  // Read again: the files' own sectors (sized, archived, salvaged), the first sectors where the
  // file-system searches look, and the few units of old data that look like a stream's packets.
  const auto reread = [&](const Rescue& run) {
    uint64_t sectors = 0;
    for (uint64_t s = kCardSectors / 100; s < kCardSectors; ++s) {
      const bool ofAFile = std::any_of(fileSectors.begin(), fileSectors.end(),
                                       [&](const Span& span) { return s >= span.first && s < span.end; });
      if (!ofAFile && run.readsOfSector[s] > 1) ++sectors;
    }
    return sectors;
  };
  EXPECT_LE(reread(once), kCardSectors / 100);
  EXPECT_GT(reread(everyScan), kCardSectors / 2);
  const auto unread = [](const Rescue& run) {
    return std::count(run.readsOfSector.begin() + kCardSectors / 100, run.readsOfSector.end(), 0u);
  };
  EXPECT_EQ(unread(once), unread(everyScan)) << "a sector was left unread";
}

INSTANTIATE_TEST_SUITE_P(Cards, ReadOnce, testing::ValuesIn(kCards),
                         [](const testing::TestParamInfo<CardCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace controllertest
