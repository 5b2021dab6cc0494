/*
 * Builds test card images on demand and keeps them on disk for later test processes. A call to
 * fixtureCard goes through loadCard, which under a per-card lock has makeCard build the image if
 * its index is not there yet, then reads the index back. To build one, makeStoryFiles prepares the
 * source files, and a Story plays them through a CardWriter while recording each file's fate and a
 * copy of its bytes. The index is written last, so its presence marks a finished card.
 */
#include "tests/endtoend/FixtureCards.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "tests/fatrescue/FatImage.h"
#include "tests/fatrescue/exfat/ExFATCardWriter.h"
#include "tests/support/CameraFiles.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/avchd/AvchdStream.h"

namespace endtoend {

namespace {

namespace fs = std::filesystem;
using testsupport::runOrFail;
using testsupport::shellQuote;
using Bytes = std::vector<uint8_t>;

constexpr uint64_t kCardBytes = 64ull << 20;
// The earlier format's files lie behind this much data, where the files of the story do not reach.
constexpr uint64_t kOldFillerBytes = 24ull << 20;
// A file written in pieces has to be longer than this, or it would fit whole into the hole a
// spacer leaves.
constexpr uint32_t kSpacerClusters = 8;
const std::string kCorpus = HALVOMEND_CORPUS_DIR;

// A file that cannot be opened gives an empty vector, not an exception.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Asked afresh while the files are made, while the story is told and while the cache folder is
// named, so the corpus must not come or go during a run.
bool corpusPresent() { return fs::is_directory(kCorpus + "/jpg") && fs::is_directory(kCorpus + "/mpo"); }

// A card written by one kind of writer; names are those of its root directory.
class CardWriter {
 public:
  virtual ~CardWriter() = default;
  virtual uint32_t clusterBytes() const = 0;
  virtual void formatAgain() = 0;
  virtual void put(const std::string& name, const std::string& source) = 0;
  virtual void remove(const std::string& name) = 0;
};

class FatWriter final : public CardWriter {
 public:
  FatWriter(const std::string& image, int fatBits, int sectorsPerCluster)
      : m_image(image, fattest::FormatOptions{
                           .imageBytes = kCardBytes, .fatBits = fatBits, .sectorsPerCluster = sectorsPerCluster}) {}
  uint32_t clusterBytes() const override { return m_image.layout().clusterBytes(); }
  void formatAgain() override { m_image.formatAgain(); }
  // The image takes the source first and the name second, the reverse of put.
  void put(const std::string& name, const std::string& source) override { m_image.copyFile(source, name); }
  void remove(const std::string& name) override { m_image.remove(name); }
  const fattest::FatImage& image() const { return m_image; }

 private:
  fattest::FatImage m_image;
};

// Widens byte by byte, which is right for ASCII names only; the names in the story are all ASCII.
std::u16string wide(const std::string& name) { return std::u16string(name.begin(), name.end()); }

class ExFatWriter final : public CardWriter {
 public:
  // The image must have its full size before mkfs.exfat runs on it. The first format goes through
  // formatAgain too, so m_writer is set once the constructor is done.
  explicit ExFatWriter(const std::string& image) : m_path(image) {
    testsupport::createImage(m_path, kCardBytes);
    formatAgain();
  }
  uint32_t clusterBytes() const override { return m_writer->clusterBytes(); }
  // mkfs.exfat replaces the file system underneath the writer, so a new writer is opened on the
  // result instead of going on with the old one.
  void formatAgain() override {
    runOrFail("mkfs.exfat -c 4096 -L HALVO " + shellQuote(m_path) + " >/dev/null");
    m_writer = std::make_unique<exfattest::ExFATCardWriter>(m_path);
  }
  void put(const std::string& name, const std::string& source) override {
    m_writer->addFile(wide(name), readFile(source));
  }
  void remove(const std::string& name) override { m_writer->deleteFile(wide(name)); }

 private:
  std::string m_path;
  std::unique_ptr<exfattest::ExFATCardWriter> m_writer;
};

// The files of the story, made once into the folder; their names are the names on the card.
struct StoryFiles {
  std::string folder;
  std::string file(const std::string& name) const { return folder + "/" + name; }
};

// Gives the name of the first tool not found, or an empty string when all are there.
std::string missingTool() {
  if (std::string tool = testsupport::missingCameraTool(); !tool.empty()) return tool;
  for (const char* tool : {"python3", "mkfs.fat", "mcopy", "mkfs.exfat", "fsck.exfat", "ffmpeg"})
    if (!testsupport::toolAvailable(tool)) return tool;
  return {};
}

void makeStream(const testsupport::AvchdStreamOptions& options, const std::string& path) {
  fs::copy_file(testsupport::cachedAvchdStream(options), path, fs::copy_options::overwrite_existing);
}

void makeStoryFiles(const StoryFiles& files) {
  const int sizes[][2] = {{1024, 768}, {800, 600}, {1280, 960}, {960, 720}, {640, 480}, {1152, 864}, {720, 540}};
  const char* photos[] = {"IMG_0001.JPG",          "Holiday at the beach.jpg", "FRAG_003.JPG",
                          "Deleted in pieces.jpg", "Deleted photo.jpg",        "OLD_0001.JPG",
                          "MPO_PART.JPG"};
  // Photo and size are paired by index: FRAG_003.JPG, at index 2, is 1280 by 960 and gets 33 as
  // its last argument. A photo added here needs a size in the same place and a higher loop bound.
  for (int i = 0; i < 7; ++i) testsupport::makeCameraJpeg(files.file(photos[i]), sizes[i][0], sizes[i][1], 31 + i);
  // The multi-picture file is put together from two of the JPEGs above, so it has to come after
  // them.
  runOrFail("python3 " + shellQuote(HALVOMEND_MAKE_MPO_SCRIPT) + " " + shellQuote(files.file("IMG_0003.MPO")) + " " +
            shellQuote(files.file("IMG_0001.JPG")) + " " + shellQuote(files.file("MPO_PART.JPG")));
  // Only an ingredient of the multi-picture file; the story never writes it to a card by itself.
  fs::remove(files.file("MPO_PART.JPG"));
  testsupport::makeCameraTiff(files.file("IMG_0004.TIF"), 320, 240, 41);
  testsupport::makeCameraTiff(files.file("DEL_0007.TIF"), 300, 200, 42);
  testsupport::makeCameraTiff(files.file("OLD_0002.TIF"), 280, 210, 43);
  // The first above 5 MiB, the others recorded at other times of other scenes.
  makeStream({.frames = 180}, files.file("00000.MTS"));
  makeStream({.frames = 60,
              .patternOffsetSeconds = 20,
              .timestampOffsetSeconds = 600,
              .recorded = testsupport::CalendarTime{2024, 6, 1, 9, 0, 0}},
             files.file("00001.MTS"));
  makeStream({.frames = 60,
              .patternOffsetSeconds = 40,
              .timestampOffsetSeconds = 1200,
              .recorded = testsupport::CalendarTime{2023, 12, 24, 18, 0, 0}},
             files.file("00010.MTS"));
  // Zeros hold no picture or stream a search by content could find, and they take no disk space
  // once holes are dug in the image.
  writeFile(files.file("FILLER.BIN"), Bytes(kOldFillerBytes, 0));
  if (corpusPresent()) {
    fs::copy_file(kCorpus + "/jpg/canon-ixus.jpg", files.file("CAM_0001.JPG"));
    fs::copy_file(kCorpus + "/jpg/sony-d700.jpg", files.file("Corpus deleted.jpg"));
    fs::copy_file(kCorpus + "/mpo/sugarshack.mpo", files.file("3D_00001.MPO"));
  }
}

// Keeps references to the card and the files, so both must outlive it. The originals stand in the
// order they were written, spacers included.
class Story {
 public:
  Story(CardWriter& card, const StoryFiles& files, const std::string& kept)
      : m_card(card), m_files(files), m_kept(kept) {}

  void tell() {
    // Goes straight to the card, not through this class's put, so the filler is not among the
    // originals.
    m_card.put("FILLER.BIN", m_files.file("FILLER.BIN"));
    for (const char* name : {"OLD_0001.JPG", "OLD_0002.TIF", "00010.MTS"}) put(name, Fate::FormattedOver);
    m_card.formatAgain();
    for (const char* name : {"IMG_0001.JPG", "Holiday at the beach.jpg", "IMG_0003.MPO", "IMG_0004.TIF", "00000.MTS"})
      put(name, Fate::Live);
    if (corpusPresent())
      for (const char* name : {"CAM_0001.JPG", "3D_00001.MPO"}) put(name, Fate::Live);
    // A file written into the hole a deleted one left goes on behind the file after the hole.
    inPieces("FRAG_003.JPG", Fate::LiveInPieces, 1);
    // The 4 gives these spacers names of their own, apart from those of the call before.
    inPieces("Deleted in pieces.jpg", Fate::DeletedInPieces, 4);
    for (const char* name : {"Deleted photo.jpg", "DEL_0007.TIF", "00001.MTS"}) put(name, Fate::Deleted);
    if (corpusPresent()) put("Corpus deleted.jpg", Fate::Deleted);
    // Deleted last, so that no later file takes their clusters.
    for (const Original& original : m_originals)
      if (original.fate == Fate::Deleted || original.fate == Fate::DeletedInPieces) m_card.remove(original.name);
  }

  std::vector<Original> originals() const { return m_originals; }

 private:
  // The source files lie in a temporary folder that goes away after the card is made, so a copy is
  // kept for the tests to compare with.
  void put(const std::string& name, Fate fate) {
    m_card.put(name, m_files.file(name));
    const std::string kept = m_kept + "/" + name;
    fs::copy_file(m_files.file(name), kept, fs::copy_options::overwrite_existing);
    m_originals.push_back({name, fate, kept});
  }

  // Writes three spacers in a row, deletes the middle one and puts the file on the card next. The
  // last argument is no count but part of the names: 1 gives SPACER10.BIN to SPACER12.BIN. With
  // eight clusters to a spacer, a file of 20 clusters has 8 in the hole and 12 behind the third
  // spacer.
  void inPieces(const std::string& name, Fate fate, int spacers) {
    const std::string prefix = "SPACER" + std::to_string(spacers);
    for (int i = 0; i < 3; ++i) {
      const std::string spacer = prefix + std::to_string(i) + ".BIN";
      // A whole number of clusters leaves no slack: 4096 bytes where a cluster has 512, 32768 on
      // the exFAT card with its clusters of 4096.
      writeFile(m_files.file(spacer), fattest::fileContent(spacer, uint64_t{kSpacerClusters} * m_card.clusterBytes()));
      put(spacer, Fate::Live);
    }
    m_card.remove(prefix + "1.BIN");
    // The entry stays in the list with a new fate. Since that is not Deleted, the loop at the end
    // of tell does not remove the file a second time.
    for (Original& original : m_originals)
      if (original.name == prefix + "1.BIN") original.fate = Fate::Overwritten;
    put(name, fate);
  }

  CardWriter& m_card;
  const StoryFiles& m_files;
  std::string m_kept;
  std::vector<Original> m_originals;
};

// Cards with and without the corpus files have different contents, so they get separate folders
// even for the same version.
std::string cacheFolder() {
  return std::string(HALVOMEND_FIXTURE_CACHE_DIR) + "/endtoend-" +
         std::to_string(std::hash<std::string>{}(HALVOMEND_ENDTOEND_FIXTURE_VERSION)) +
         (corpusPresent() ? "-corpus" : "");
}

// The cards of earlier versions of this code are of no more use.
void removeOtherVersions() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(HALVOMEND_FIXTURE_CACHE_DIR, error))
    if (entry.path().filename().string().rfind("endtoend-", 0) == 0) fs::remove_all(entry.path(), error);
}

// The boot sector, the FATs and the root directory gone; the files' clusters stay.
void wipeFileSystem(const fattest::FatImage& image) {
  testsupport::writeBytes(image.path(), 0, Bytes(image.layout().clusterOffset(3), 0));
}

std::vector<Original> writeCard(CardKind kind, const std::string& image, const StoryFiles& files,
                                const std::string& kept) {
  std::unique_ptr<CardWriter> card;
  // With sectors of 512 bytes, 64 MiB gives at most 32768 clusters of four sectors, within FAT16's
  // limit of 65524, and about 131072 clusters of one sector, enough for FAT32. Changing the card
  // size or these numbers can push a card out of the range of its type.
  if (kind == CardKind::EXFAT)
    card = std::make_unique<ExFatWriter>(image);
  else
    card = std::make_unique<FatWriter>(image, kind == CardKind::FAT16 ? 16 : 32, kind == CardKind::FAT16 ? 4 : 1);
  Story story(*card, files, kept);
  story.tell();
  // Our own exFAT writer's card must be one the real checker finds clean.
  if (kind == CardKind::EXFAT) runOrFail("fsck.exfat -n " + shellQuote(image) + " >/dev/null");
  // Comes after the story, which needs a working file system. The cast holds because every kind
  // but EXFAT got a FatWriter above.
  if (kind == CardKind::WIPED) wipeFileSystem(static_cast<FatWriter&>(*card).image());
  // Blocks of zeros become holes, which read back the same but take no space. Done last, so that
  // it covers wiped areas as well.
  runOrFail("fallocate --dig-holes " + shellQuote(image));
  return story.originals();
}

// Index lines: fate, then name, one file a line.
void writeIndex(const std::string& path, const std::vector<Original>& originals) {
  std::ofstream out(path);
  // The fate is stored as its number, so "2 OLD_0001.JPG" means FormattedOver. Reordering the
  // enumerators changes the meaning of cards already cached. Paths are left out, as the folder is
  // renamed afterwards.
  for (const Original& original : originals) out << static_cast<int>(original.fate) << ' ' << original.name << '\n';
}

std::vector<Original> readIndex(const std::string& folder) {
  std::vector<Original> originals;
  std::ifstream in(folder + "/index");
  int fate = 0;
  // Names may contain blanks, so the rest of the line is the name: "4 Deleted in pieces.jpg" gives
  // fate 4 and the full name. The path is built from the folder's final place.
  for (std::string name; in >> fate && std::getline(in >> std::ws, name);)
    originals.push_back({name, static_cast<Fate>(fate), folder + "/files/" + name});
  return originals;
}

// Made aside and renamed in, so that a process ended halfway leaves no card behind. A tool that
// fails fails the test, and no card is kept.
void makeCard(CardKind kind, const std::string& folder) {
  // Lies beside the final folder, so the rename stays within one file system; the process id keeps
  // it apart from those of other running processes.
  const std::string partial = folder + "." + std::to_string(getpid());
  fs::remove_all(partial);
  fs::create_directories(partial + "/files");
  try {
    testsupport::TempDir work;
    const StoryFiles files{work.path().string()};
    makeStoryFiles(files);
    writeIndex(partial + "/index", writeCard(kind, partial + "/card.img", files, partial + "/files"));
  } catch (const std::exception& error) {
    ADD_FAILURE() << error.what();
  }
  std::error_code error;
  // HasFailure also counts failures the current test had before this call. A rename that fails is
  // not reported here; loadCard notices that the index is missing.
  if (!testing::Test::HasFailure()) fs::rename(partial, folder, error);
  fs::remove_all(partial, error);
}

FixtureCard loadCard(CardKind kind) {
  FixtureCard card;
  card.missing = missingTool();
  if (!card.missing.empty()) return card;
  const std::string folder = cacheFolder() + "/" + cardName(kind);
  if (!fs::exists(cacheFolder())) removeOtherVersions();
  fs::create_directories(cacheFolder());
  {
    // ctest runs each test in a process of its own: the first one makes the card, the others wait.
    const int lock = open((folder + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    // One lock for each kind of card, so different kinds can be made at the same time. O_CLOEXEC
    // keeps the tools started meanwhile from inheriting the descriptor and holding the lock
    // longer.
    flock(lock, LOCK_EX);
    // Looked up only with the lock held: a process that waited finds the index and uses the card
    // just made.
    if (!fs::exists(folder + "/index")) makeCard(kind, folder);
    flock(lock, LOCK_UN);
    close(lock);
  }
  if (!fs::exists(folder + "/index")) {
    card.missing = "the card could not be made";
    return card;
  }
  card.image = folder + "/card.img";
  card.originals = readIndex(folder);
  card.withCorpus = corpusPresent();
  return card;
}

}  // namespace

// Also names the card's folder and lock file in the cache.
const char* cardName(CardKind kind) {
  switch (kind) {
    case CardKind::FAT16:
      return "FAT16";
    case CardKind::FAT32:
      return "FAT32";
    case CardKind::EXFAT:
      return "exFAT";
    case CardKind::WIPED:
      return "Wiped";
  }
  return "";
}

// Loads each kind once per process, and a card that is missing is remembered too, not tried again.
// References stay valid, as a std::map does not move its elements when others are added.
const FixtureCard& fixtureCard(CardKind kind) {
  static std::map<CardKind, FixtureCard> cards;
  auto it = cards.find(kind);
  if (it == cards.end()) it = cards.emplace(kind, loadCard(kind)).first;
  return it->second;
}

bool isCarvable(const std::string& name) {
  // Without a dot, rfind gives npos, and adding 1 wraps to 0, so the whole name counts as the
  // extension.
  std::string extension = name.substr(name.rfind('.') + 1);
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : extension) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return extension == "JPG" || extension == "MPO" || extension == "TIF" || extension == "MTS";
}

}  // namespace endtoend
