#pragma once
// Fixtures of the JPEG plug-in's tests: pictures made by ImageMagick and exiftool (EXIF with a
// thumbnail, JFIF removed so that APP1 comes first as cameras write it), multi-picture files joined
// by make_mpo.py, card images that hold one file as a run of sectors or as a cluster chain, and the
// real readers that check what comes out (djpeg, exiftool).
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/QzException.h"
#include "fatrescue/FATTableInfo.h"
#include "fatrescue/TandrelPluginInterface.h"
#include "platform/MemoryCard.h"
#include "plugins/jpg/ZarnJpgRescue.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/TempDir.h"

// Skips the current test when a tool the fixtures are made with is missing.
#define REQUIRE_FIXTURE_TOOLS()                                                            \
  if (const std::string tool = ::jpegtest::missingTool(); !tool.empty()) {                 \
    GTEST_SKIP() << "skipped: " << tool << " is not installed";                            \
  }

namespace jpegtest {

// The plug-in with its run and cancel flags in view.
class ProbedJpgRescue : public ZarnJpgRescue {
 public:
  using ZarnJpgRescue::getCancelFlag;
  using ZarnJpgRescue::getRunningFileEnd;
};

using Bytes = std::vector<uint8_t>;

inline constexpr uint32_t kSectorSize = 512;

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& bytes);

// The first tool the fixtures need that is missing, or empty.
std::string missingTool();

// Pictures made once per test program.
struct Pictures {
  std::string exif;         // 480×360 with EXIF and a thumbnail, about 70 KB
  std::string second;       // 320×240, made the same way
  std::string progressive;  // a progressive frame (SOF2)
  std::string comment;      // a COM segment behind APP1
  std::string xmp;          // a second APP1 (XMP) behind EXIF
  std::string thumbnail;    // the EXIF thumbnail of exif, as exiftool extracts it; two DQT segments
};
const Pictures& pictures();

// A folder of the test program for files it makes.
const testsupport::TempDir& workFolder();
// A file name of the running test's own.
std::string testFileName(const std::string& suffix = "");

// APP1 of a picture that begins with it: its end.
size_t app1End(const Bytes& jpeg);
// A segment inserted right behind APP1.
Bytes withSegmentAfterApp1(const Bytes& jpeg, uint8_t marker, const Bytes& body);
// Bytes appended to APP1's content (its length grows with them).
Bytes withBytesInApp1(const Bytes& jpeg, const Bytes& tail);
// The header broken right behind APP1: the main picture is lost, the EXIF thumbnail is intact.
Bytes withMainPictureLost(const Bytes& jpeg);
// A COM segment behind APP1 that makes the file exactly `size` bytes long.
Bytes paddedTo(const Bytes& jpeg, size_t size);

// make_mpo.py joins the pictures (options as it takes them) into a new file of the work folder.
std::string makeMpo(const std::string& name, const std::vector<std::string>& pictures, const std::string& options = "");

struct MpImage {
  uint64_t start;
  uint64_t length;
};
// The pictures of a multi-picture file as exiftool reads its index.
std::vector<MpImage> mpImages(const std::string& path);

// djpeg decodes the bytes without a warning; answers the picture's width and height.
std::pair<int, int> expectDecodes(const Bytes& jpeg);

// How a card image holds the file.
struct Layout {
  const char* name;
  uint32_t sectorsPerCluster;  // 0: a run of sectors
  bool fragmented = false;     // the chain's clusters in runs of three, out of order
  uint32_t sectorOffset = 0;   // the file's first sector inside its first cluster
  uint32_t extraClusters = 2;  // clusters of the chain behind the file
};

inline void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

// Names the cases of a table combined with layouts.
struct CaseAndLayoutName {
  template <class Param>
  std::string operator()(const testing::TestParamInfo<Param>& test) const {
    return std::string(std::get<0>(test.param).name) + "_" + std::get<1>(test.param).name;
  }
};

inline const Layout kRun{"Run", 0};
inline const Layout kChain{"Chain", 4};
inline const Layout kFragmented{"Fragmented", 1, true};
inline const Layout kFragmentedWithOffset{"FragmentedWithOffset", 8, true, 3};

// A card image in the work folder holding one file, zeros around it.
class CardImage {
 public:
  CardImage(const std::string& name, const Bytes& file, const Layout& layout);

  bool isChain() const { return m_table != nullptr; }
  const std::string& path() const { return m_path; }
  uint64_t sectors() const { return m_sectors; }
  const std::shared_ptr<FATTableInfo>& table() const { return m_table; }
  uint64_t fileStartLBA() const;
  // The bytes from the file's first byte to the end of the candidate's region.
  uint64_t regionBytes() const;
  // The card sector that holds the file's byte at the offset.
  uint64_t cardSectorOf(uint64_t fileOffset) const;

  // The candidates the host would offer for the file.
  std::shared_ptr<QZ_FILE_FORMAT_INFO> runCandidate() const;
  std::shared_ptr<QZ_FILE_FORMAT_CLUSTER_INFO> chainCandidate() const;

  // A found file's bytes as the record places them on the card.
  Bytes bytesOf(const QZ_FILE_FORMAT_INFO& record) const;
  Bytes bytesOf(const QZ_FILE_FORMAT_CLUSTER_INFO& record) const;

 private:
  std::string m_path;
  uint64_t m_sectors = 0;
  uint64_t m_runStart = 0;
  uint64_t m_runEnd = 0;
  std::shared_ptr<FATTableInfo> m_table;
  std::shared_ptr<ClusterList> m_clusters;
  uint32_t m_sectorOffset = 0;
};

// A found file of either kind, as one analysis answers it.
struct Found {
  uint64_t startLBA;
  uint64_t startOffset;
  uint64_t fileSize;
  std::string extension;
  uint32_t restoreByPlugin;
  Bytes bytes;  // where the record places it on the card
  std::shared_ptr<ClusterList> clusters;
  uint64_t endLBA;
};

// The exception the call throws; a failure of the test when it throws none.
template <class Call>
QzIOException errorOf(Call call) {
  try {
    call();
  } catch (const QzIOException& error) {
    return error;
  }
  ADD_FAILURE() << "nothing was thrown";
  return QzIOException();
}

// Runs the analysis the image's layout calls for; empty when it answers 0.
std::vector<Found> analyze(TandrelPluginInterface& plugin, const CardImage& image);

// Writes a found file out through the plug-in, as the file writer does for restore type 3.
void restore(TandrelPluginInterface& plugin, const CardImage& image, const Found& found, const std::string& path);

// The card image behind a drive letter, opened in the sector stream, for the life of the object.
class OpenCard {
 public:
  explicit OpenCard(const std::string& imagePath, std::vector<platform::SectorFault> faults = {});
  explicit OpenCard(std::shared_ptr<platform::ProvidedDisk> disk);
  ~OpenCard();
  OpenCard(const OpenCard&) = delete;
  OpenCard& operator=(const OpenCard&) = delete;

 private:
  testsupport::ScopedDrive m_drive;
};

// A sector of the card that fails to read: the one that holds the file's byte at the offset.
struct FileFault {
  uint64_t fileOffset;
  uint32_t code;
};

// A file laid into a card image that is open in the sector stream, with a plug-in of its own.
class CardWithFile {
 public:
  CardWithFile(const std::string& name, const Bytes& file, const Layout& layout, const std::vector<FileFault>& faults = {});

  std::vector<Found> analyze() { return jpegtest::analyze(plugin, image); }
  void restore(const Found& found, const std::string& path) { jpegtest::restore(plugin, image, found, path); }

  const CardImage image;
  ProbedJpgRescue plugin;

 private:
  OpenCard m_card;
};

// A card in memory that counts its reads and may hold each one back.
class RecordingCard final : public platform::ProvidedDisk {
 public:
  explicit RecordingCard(Bytes bytes) : m_bytes(std::move(bytes)) {}
  std::unique_ptr<platform::Disk> open() override;

  std::function<void()> beforeRead = [] {};
  size_t reads() const;
  void countRead();
  const Bytes& bytes() const { return m_bytes; }

 private:
  Bytes m_bytes;
  mutable std::mutex m_mutex;
  size_t m_reads = 0;
};

}  // namespace jpegtest
