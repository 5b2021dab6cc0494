// Real camera files from the shared corpus, laid into card images as a run of sectors and as a
// fragmented chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "plugins/jpg/ZarnJpgRescue.h"
#include "tests/plugins/jpg/JpegFixtures.h"
#include "tests/support/Command.h"

using namespace jpegtest;
namespace fs = std::filesystem;

namespace {

const fs::path kCorpus = HALVOMEND_CORPUS_DIR;
const Layout kCorpusLayouts[] = {kRun, kFragmentedWithOffset};

// Damaged on purpose: a picture whose scan data breaks off at an FF D9, with another picture behind it.
const char kDamagedOnPurpose[] = "corpus-jpg-corrupted.jpg";

// What a multi-picture file of the corpus becomes.
const std::map<std::string, const char*> kMultiPictureResults = {
    {"corpus-mpo-sugarshack.mpo", "MPO"},                 // two pictures, one byte apart
    {"corpus-mpo-sugarshack_bad_mpo_header.jpg", "JPG"},  // no valid byte order mark: no index
    {"corpus-mpo-sugarshack_ifd_offset.mpo", "JPG"},      // the second entry misses its picture by two bytes
    {"corpus-mpo-sugarshack_no_data.mpo", "JPG"},         // the second entry points far behind the file
    {"corpus-mpo-frame_size.mpo", "JPG"},                 // the second picture begins with XMP, not EXIF
};

// The folder's files in the work folder as a camera writes them: exiftool removes a JFIF segment
// in front of EXIF.
std::vector<std::string> cameraOrder(const std::string& folder) {
  std::vector<std::string> files;
  std::string jfifFirst;
  for (const auto& entry : fs::directory_iterator(kCorpus / folder)) {
    const std::string copy = workFolder().file("corpus-" + folder + "-" + entry.path().filename().string());
    const Bytes bytes = readFile(entry.path());
    if (bytes.size() > 4 && bytes[3] == 0xE0) jfifFirst.append(" ").append(testsupport::shellQuote(entry.path().string()));
    else fs::copy_file(entry.path(), copy, fs::copy_options::overwrite_existing);
    files.push_back(copy);
  }
  if (!jfifFirst.empty())
    testsupport::runOrFail("exiftool -q -JFIF:all= -o " +
                           testsupport::shellQuote(workFolder().file("corpus-" + folder + "-%f.%e")) + jfifFirst);
  std::sort(files.begin(), files.end());
  return files;
}

// Up to the file's last end-of-image marker: what the camera wrote, without trailing bytes.
uint64_t pictureLength(const Bytes& file) {
  for (size_t i = file.size() - 1; i > 0; --i)
    if (file[i - 1] == 0xFF && file[i] == 0xD9) return i + 1;
  return file.size();
}

bool hasExifSignature(const Bytes& file) {
  Bytes sector(file.begin(), file.begin() + static_cast<ptrdiff_t>(std::min<size_t>(file.size(), kSectorSize)));
  sector.resize(kSectorSize);
  return ZarnJpgRescue().checkFileFormat(sector.data(), kSectorSize) == 1;
}

bool isPrefixEndingAnImage(const Bytes& found, const Bytes& file) {
  return found.size() >= 2 && std::equal(found.begin(), found.end(), file.begin()) && found.end()[-2] == 0xFF &&
         found.end()[-1] == 0xD9;
}

}  // namespace

TEST(Corpus, CameraPicturesAreFoundWholeAndComeOutByteForByte) {
  if (!fs::exists(kCorpus / "jpg")) GTEST_SKIP() << "skipped: no corpus at " << kCorpus;
  REQUIRE_FIXTURE_TOOLS();
  size_t pictures = 0;
  for (const std::string& path : cameraOrder("jpg")) {
    const Bytes file = readFile(path);
    if (!hasExifSignature(file)) continue;  // no EXIF at all
    ++pictures;
    const bool damaged = fs::path(path).filename() == kDamagedOnPurpose;
    for (const Layout& layout : kCorpusLayouts) {
      SCOPED_TRACE(path + " " + layout.name);
      CardWithFile card("corpus", file, layout);
      const auto found = card.analyze();
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].restoreByPlugin, 0u);
      EXPECT_TRUE(isPrefixEndingAnImage(found[0].bytes, file));
      if (damaged) continue;
      EXPECT_EQ(found[0].fileSize, pictureLength(file));
      expectDecodes(found[0].bytes);
    }
  }
  EXPECT_GT(pictures, 30u);
}

TEST(Corpus, MultiPictureFilesGiveOneFileOrTheirFirstPicture) {
  if (!fs::exists(kCorpus / "mpo")) GTEST_SKIP() << "skipped: no corpus at " << kCorpus;
  REQUIRE_FIXTURE_TOOLS();
  for (const std::string& path : cameraOrder("mpo")) {
    const auto expected = kMultiPictureResults.find(fs::path(path).filename().string());
    if (expected == kMultiPictureResults.end()) continue;
    const Bytes file = readFile(path);
    for (const Layout& layout : kCorpusLayouts) {
      SCOPED_TRACE(path + " " + layout.name);
      CardWithFile card("corpus", file, layout);
      const auto found = card.analyze();
      ASSERT_EQ(found.size(), 1u);
      EXPECT_EQ(found[0].extension, expected->second);
      if (found[0].extension == std::string("MPO")) {
        EXPECT_TRUE(found[0].bytes == file);
        const std::string extracted = workFolder().file("corpus-extracted.mpo");
        writeFile(extracted, found[0].bytes);
        const auto index = mpImages(extracted);
        ASSERT_EQ(index.size(), 2u);
        EXPECT_EQ(index[1].start + index[1].length, file.size());
      } else {
        EXPECT_TRUE(isPrefixEndingAnImage(found[0].bytes, file));
        expectDecodes(found[0].bytes);
      }
    }
  }
}
