// Makes the demo card: a 64 MiB camera card with one FAT32 partition, written by sfdisk, mkfs.fat and
// mtools from pictures (ImageMagick, EXIF by exiftool, a multi-picture file, a TIFF file) and AVCHD
// movies (ffmpeg and the fixtures' post-processor) made here, so that every way of finding files has
// work: an earlier outing's pictures and a movie were quick-formatted over (their entries gone, their
// clusters kept: found by carving and by the AVCHD salvage), then the holiday was filmed and
// photographed, and some of it deleted (found by the file-system analysis, under their names).
//
//   make_demo_card CARD
//
// writes CARD and CARD.index (one line per file the story wrote: its fate, SHA-256 digest and path on
// the card). Both are made in a folder beside CARD and renamed over the old ones, so that a rescue
// that has the old card open goes on reading the old file, and a card is never seen half made.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/fatrescue/FatImage.h"
#include "tests/support/CameraFiles.h"
#include "tests/support/ImageFile.h"
#include "tests/support/Shell.h"
#include "tests/support/avchd/AvchdStream.h"

namespace {

namespace fs = std::filesystem;
using testsupport::runChecked;
using testsupport::shellQuote;

constexpr uint64_t kCardBytes = 64ull << 20;
constexpr uint64_t kPartitionStart = 2048;  // sectors: 1 MiB, where card partitions begin
// The earlier outing's files lie behind this much data, where the holiday's files do not reach.
constexpr uint64_t kOldFillerBytes = 24ull << 20;

const std::string kPictures = "DCIM/100HALVO";
const std::string kMovies = "PRIVATE/AVCHD/BDMV/STREAM";

enum class Fate { Live, Deleted, FormattedOver };

const char* fateName(Fate fate) {
  switch (fate) {
    case Fate::Live:
      return "live";
    case Fate::Deleted:
      return "deleted";
    case Fate::FormattedOver:
      return "formatted-over";
  }
  return "";
}

struct StoryFile {
  std::string path;  // on the card
  Fate fate;
  std::string source;
};

void requireTools() {
  if (const std::string tool = testsupport::missingCameraTool(); !tool.empty())
    throw std::runtime_error(tool + " is not installed (scripts/setup installs it)");
  for (const char* tool : {"python3", "sfdisk", "mkfs.fat", "mcopy", "fallocate", "sha256sum", "ffmpeg"})
    if (!testsupport::toolAvailable(tool))
      throw std::runtime_error(std::string(tool) + " is not installed (scripts/setup installs it)");
}

std::string fileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

class DemoStory {
 public:
  explicit DemoStory(const std::string& folder) : m_folder(folder) {}

  void makeFiles() const {
    testsupport::makeCameraJpeg(source("OLD_0001.JPG"), 1024, 768, 71);
    testsupport::makeCameraTiff(source("OLD_0002.TIF"), 480, 360, 72);
    testsupport::makeCameraJpeg(source("IMG_0001.JPG"), 1280, 960, 73);
    testsupport::makeCameraJpeg(source("Holiday at the beach.jpg"), 1280, 960, 74);
    testsupport::makeCameraJpeg(source("IMG_0003 right.JPG"), 1024, 768, 75);
    runChecked("python3 " + shellQuote(HALVOMEND_MAKE_MPO_SCRIPT) + " " + shellQuote(source("IMG_0003.MPO")) + " " +
               shellQuote(source("IMG_0001.JPG")) + " " + shellQuote(source("IMG_0003 right.JPG")));
    testsupport::makeCameraTiff(source("IMG_0004.TIF"), 640, 480, 76);
    testsupport::makeCameraJpeg(source("IMG_0005.JPG"), 1024, 768, 77);
    testsupport::makeCameraJpeg(source("Sunset over the bay.jpg"), 1280, 960, 78);
    testsupport::makeCameraTiff(source("IMG_0007.TIF"), 400, 300, 79);
    // The stream options are those of the end-to-end fixtures, whose cache they share.
    copyStream({.frames = 180}, "00000.MTS");
    copyStream({.frames = 60,
                .patternOffsetSeconds = 20,
                .timestampOffsetSeconds = 600,
                .recorded = testsupport::CalendarTime{2024, 6, 1, 9, 0, 0}},
               "00001.MTS");
    copyStream({.frames = 60,
                .patternOffsetSeconds = 40,
                .timestampOffsetSeconds = 1200,
                .recorded = testsupport::CalendarTime{2023, 12, 24, 18, 0, 0}},
               "00010.MTS");
    std::ofstream filler(source("FILLER.BIN"), std::ios::binary);
    filler.seekp(static_cast<std::streamoff>(kOldFillerBytes - 1)).put(0);
  }

  void tell(fattest::FatImage& card) {
    card.copyFile(source("FILLER.BIN"), "FILLER.BIN");
    put(card, "OLD_0001.JPG", Fate::FormattedOver);
    put(card, "OLD_0002.TIF", Fate::FormattedOver);
    put(card, "00010.MTS", Fate::FormattedOver);
    card.formatAgain();
    for (const std::string& folder :
         std::vector<std::string>{"DCIM", kPictures, "PRIVATE", "PRIVATE/AVCHD", "PRIVATE/AVCHD/BDMV", kMovies})
      card.makeDirectory(folder);
    for (const char* name : {"IMG_0001.JPG", "Holiday at the beach.jpg", "IMG_0003.MPO", "IMG_0004.TIF"})
      put(card, kPictures + "/" + name, Fate::Live);
    put(card, kMovies + "/00000.MTS", Fate::Live);
    for (const char* name : {"IMG_0005.JPG", "Sunset over the bay.jpg", "IMG_0007.TIF"})
      put(card, kPictures + "/" + name, Fate::Deleted);
    put(card, kMovies + "/00001.MTS", Fate::Deleted);
    // Deleted last, so that no later file takes their clusters.
    for (const StoryFile& file : m_files)
      if (file.fate == Fate::Deleted) card.remove(file.path);
  }

  // Fate, digest and path on the card, one file a line.
  void writeIndex(const std::string& path) const {
    std::ofstream index(path);
    for (const StoryFile& file : m_files)
      index << fateName(file.fate) << ' ' << testsupport::fileDigest(file.source) << ' ' << file.path << '\n';
    if (!index.good()) throw std::runtime_error("cannot write " + path);
  }

 private:
  std::string source(const std::string& name) const { return m_folder + "/" + name; }

  void copyStream(const testsupport::AvchdStreamOptions& options, const std::string& name) const {
    fs::copy_file(testsupport::cachedAvchdStream(options), source(name), fs::copy_options::overwrite_existing);
  }

  void put(fattest::FatImage& card, const std::string& path, Fate fate) {
    card.copyFile(source(fileName(path)), path);
    m_files.push_back({path, fate, source(fileName(path))});
  }

  std::string m_folder;
  std::vector<StoryFile> m_files;
};

void makeCard(const std::string& card, const std::string& work) {
  requireTools();
  fs::create_directories(work + "/files");
  DemoStory story(work + "/files");
  story.makeFiles();
  fattest::FatImage image(work + "/card.img", {.imageBytes = kCardBytes,
                                              .partitionStart = kPartitionStart,
                                              .partitionType = 0x0C,
                                              .fatBits = 32,
                                              .sectorsPerCluster = 1,
                                              .extra = "-n HALVODEMO"});
  story.tell(image);
  runChecked("fallocate --dig-holes " + shellQuote(image.path()));
  story.writeIndex(work + "/card.index");
  fs::rename(work + "/card.index", card + ".index");
  fs::rename(work + "/card.img", card);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_demo_card CARD\n";
    return 2;
  }
  const std::string card = fs::absolute(argv[1]).string();
  const std::string work = card + ".partial-" + std::to_string(getpid());
  int status = 0;
  try {
    fs::create_directories(fs::path(card).parent_path());
    makeCard(card, work);
  } catch (const std::exception& error) {
    std::cerr << "make_demo_card: " << error.what() << "\n";
    status = 1;
  }
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return status;
}
