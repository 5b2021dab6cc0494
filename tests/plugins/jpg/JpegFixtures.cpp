/*
 * Makes JPEG pictures with command-line tools, lays them into card images as a run of sectors or a
 * cluster chain, and hands those images to a plug-in. CardImage plans the layout and writes the
 * image; OpenCard then opens it as a drive on the shared QzSectorStream. analyze gives the plug-in
 * one candidate and collects its records, and restore passes such a record back. The bytes of a
 * record are read directly from the image file, so they do not depend on the stream the plug-in
 * reads through.
 */
#include "tests/plugins/jpg/JpegFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/QzSectorStream.h"
#include "tests/support/Command.h"
#include "tests/support/FileLock.h"
#include "tests/support/ImageFile.h"

using testsupport::runCommand;
using testsupport::runOrFail;
using testsupport::shellQuote;
namespace fs = std::filesystem;

namespace jpegtest {

namespace {

constexpr char kDriveLetter = 'J';
constexpr uint64_t kRunStartSector = 100;
constexpr uint64_t kRunRegionSlack = 24;  // sectors of the region behind the file
constexpr uint64_t kDataStartSector = 64;
constexpr uint64_t kTrailingSectors = 16;
constexpr uint32_t kFragmentClusters = 3;
// The two length bytes count themselves, up to 65535, but not the two marker bytes in front of
// them.
constexpr size_t kLongestSegment = 65535 + 2;

// Rounds up: 1025 bytes in units of 512 give (1025 + 511) / 512 = 3, 1024 bytes give 2 and 0 bytes
// give 0.
uint64_t sectorsFor(uint64_t bytes, uint64_t unit) { return (bytes + unit - 1) / unit; }

// Makes a picture with ImageMagick and gives it EXIF with a thumbnail of itself, JFIF removed.
void makeExifPicture(const std::string& path, int width, int height, int seed, const std::string& options) {
  const std::string thumbnail = path + ".thumbnail.jpg";
  // The fixed seed makes the random picture repeatable: exif.jpg and progressive.jpg share size
  // and seed and so start from the same picture.
  runOrFail("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " -seed " +
            std::to_string(seed) + " plasma:fractal -quality 90 " + options + " " + shellQuote(path));
  runOrFail("convert " + shellQuote(path) + " -thumbnail 120x90 " + shellQuote(thumbnail));
  // In an exiftool assignment "<=" reads the value from a file; the quotes keep the shell from
  // taking it as a redirection.
  runOrFail("exiftool -q -overwrite_original -JFIF:all= -Make=Halvomend -Model=Fixture " +
            shellQuote("-ThumbnailImage<=" + thumbnail) + " " + shellQuote(path));
}

// With -o exiftool does not overwrite an existing target, so the target must not be there yet.
void exiftoolCopy(const std::string& source, const std::string& target, const std::string& assignment) {
  runOrFail("exiftool -q -o " + shellQuote(target) + " " + shellQuote(assignment) + " " +
            shellQuote(source));
}

// The pictures in the folder, made there when missing.
Pictures picturesIn(const fs::path& folder, bool make) {
  const auto file = [&folder](const char* name) { return (folder / name).string(); };
  // The names fill Pictures by position, so their order must match its declaration.
  Pictures made{file("exif.jpg"), file("second.jpg"), file("progressive.jpg"),
                file("comment.jpg"), file("xmp.jpg"), file("thumbnail.jpg")};
  if (!make) return made;
  makeExifPicture(made.exif, 480, 360, 7, "");
  makeExifPicture(made.second, 320, 240, 9, "");
  makeExifPicture(made.progressive, 480, 360, 7, "-interlace JPEG");
  // The comment, XMP and thumbnail files are derived from exif.jpg, which must be finished first.
  exiftoolCopy(made.exif, made.comment, "-Comment=taken on holiday");
  exiftoolCopy(made.exif, made.xmp, "-XMP:Title=Holiday");
  runOrFail("exiftool -b -ThumbnailImage " + shellQuote(made.exif) + " > " + shellQuote(made.thumbnail));
  return made;
}

// ctest runs every test in a process of its own, so the pictures are made once per build of the
// test programs and shared: the first process makes them under a lock while the others wait.
Pictures sharedPictures() {
  const fs::path folder = JPEG_FIXTURE_DIR;
  fs::create_directories(folder);
  // Taken before the ready file is looked at, so a process that waited here finds the finished
  // pictures and does not make them again.
  const testsupport::FileLock lock((folder / "lock").string());
  const fs::path ready = folder / "ready";
  const fs::path pictureFolder = folder / "pictures";
  // /proc/self/exe leads to the running test program. A rebuilt program is newer than the ready
  // file, which discards the pictures of the earlier build.
  const bool stale = !fs::exists(ready) || fs::last_write_time(ready) < fs::last_write_time("/proc/self/exe");
  if (stale) {
    // The marker goes first: a process that dies while making the pictures then leaves no ready
    // file beside half of them.
    fs::remove(ready);
    fs::remove_all(pictureFolder);
    fs::create_directory(pictureFolder);
  }
  const Pictures made = picturesIn(pictureFolder, stale);
  // The file stays empty because only its presence and time count. After a failure it is not
  // written, and the next process starts afresh.
  if (stale && !testing::Test::HasFailure()) std::ofstream{ready};
  return made;
}

std::string uniqueFile(const std::string& stem) {
  static std::atomic<int> counter{0};
  return workFolder().file(stem + std::to_string(++counter));
}

// Runs of three clusters with a free cluster between runs, each pair of runs swapped.
std::shared_ptr<ClusterList> chainClusters(size_t count, bool fragmented) {
  auto clusters = std::make_shared<ClusterList>();
  for (size_t i = 0; i < count; ++i) {
    if (!fragmented) {
      clusters->push_back(static_cast<uint32_t>(2 + i));
      continue;
    }
    const size_t run = i / kFragmentClusters;
    // Even runs go one place up and odd runs one place down. With four clusters to a place, the
    // chain reads 6, 7, 8, 2, 3, 4, 14, 15, 16, 10, 11, 12, and clusters 5, 9 and 13 stay free.
    const size_t placed = run % 2 == 0 ? run + 1 : run - 1;
    clusters->push_back(static_cast<uint32_t>(2 + placed * (kFragmentClusters + 1) + i % kFragmentClusters));
  }
  return clusters;
}

// A disk over the bytes of a RecordingCard. It shares ownership of the card and counts reads
// there, so the count covers all disks opened on that card.
class RecordingDisk final : public platform::Disk {
 public:
  explicit RecordingDisk(std::shared_ptr<RecordingCard> card) : m_card(std::move(card)) {}

  uint64_t length() const override { return m_card->bytes().size(); }
  uint32_t sectorSize() const override { return kSectorSize; }

  bool readAt(uint64_t offset, void* buffer, uint32_t length, uint32_t& bytesRead) override {
    // The hook comes before bytes() is asked for, so a change it makes to the card can already
    // show in this read.
    m_card->beforeRead();
    m_card->countRead();
    const Bytes& bytes = m_card->bytes();
    // A read across the end is shortened and one from the end on gives 0 bytes, both as successes:
    // of 1000 bytes, 512 asked for at offset 512 give 488. Comparing the offset first keeps the
    // subtraction from wrapping.
    bytesRead = offset >= bytes.size() ? 0 : static_cast<uint32_t>(std::min<uint64_t>(length, bytes.size() - offset));
    if (bytesRead) std::memcpy(buffer, bytes.data() + offset, bytesRead);
    return true;
  }

  bool writeAt(uint64_t, const void*, uint32_t, uint32_t&) override {
    // A rescue must leave the card as it is, so an attempted write fails the running test.
    ADD_FAILURE() << "a write reached the card";
    return false;
  }

 private:
  std::shared_ptr<RecordingCard> m_card;
};

}  // namespace

// A file that cannot be opened gives empty bytes, not a failure.
Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string missingTool() {
  for (const char* tool : {"convert", "exiftool", "djpeg", "python3"})
    if (!testsupport::toolAvailable(tool)) return tool;
  return {};
}

const Pictures& pictures() {
  static const Pictures made = sharedPictures();
  return made;
}

// One folder serves the whole process, so tests that use the same file name in it replace each
// other's files.
const testsupport::TempDir& workFolder() {
  static const testsupport::TempDir folder;
  return folder;
}

// Names of parameterised tests contain slashes, which a path would take as folders. It must be
// called from a running test, because current_test_info is null outside one.
std::string testFileName(const std::string& suffix) {
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name() + suffix;
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

// Expects APP1 directly behind the start-of-image marker, with its length in bytes 4 and 5, high
// byte first. The length counts from byte 4 on, so a length of 16 ends the segment at offset 20.
size_t app1End(const Bytes& jpeg) { return 4 + ((size_t{jpeg.at(4)} << 8) | jpeg.at(5)); }

// The length includes its own two bytes: a body of 300 gives 302, stored as 01 2E. A body over
// 65533 bytes does not fit the field.
Bytes withSegmentAfterApp1(const Bytes& jpeg, uint8_t marker, const Bytes& body) {
  const size_t length = body.size() + 2;
  Bytes segment{0xFF, marker, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  segment.insert(segment.end(), body.begin(), body.end());
  Bytes result = jpeg;
  result.insert(result.begin() + static_cast<ptrdiff_t>(app1End(jpeg)), segment.begin(), segment.end());
  return result;
}

Bytes withBytesInApp1(const Bytes& jpeg, const Bytes& tail) {
  Bytes result = jpeg;
  result.insert(result.begin() + static_cast<ptrdiff_t>(app1End(jpeg)), tail.begin(), tail.end());
  const size_t length = app1End(jpeg) - 2 + tail.size();
  result[4] = static_cast<uint8_t>(length >> 8);
  result[5] = static_cast<uint8_t>(length);
  return result;
}

// Clears the first 64 bytes behind APP1, where the main picture's own segments begin, and leaves
// the thumbnail inside APP1 intact. At least 64 bytes must follow APP1.
Bytes withMainPictureLost(const Bytes& jpeg) {
  Bytes result = jpeg;
  const size_t end = app1End(jpeg);
  std::fill(result.begin() + static_cast<ptrdiff_t>(end), result.begin() + static_cast<ptrdiff_t>(end) + 64, 0);
  return result;
}

// Fills the gap with one comment segment, whose marker and length take 4 bytes: from 1000 to 1010
// the gap is 10 and the body 6. The gap must therefore be 4 to 65537 bytes.
Bytes paddedTo(const Bytes& jpeg, size_t size) {
  const size_t segment = size - jpeg.size();
  EXPECT_TRUE(segment >= 4 && segment <= kLongestSegment) << "cannot pad " << jpeg.size() << " to " << size;
  return withSegmentAfterApp1(jpeg, 0xFE, Bytes(segment - 4, 'x'));
}

// The options reach the shell unquoted, so one string can carry several arguments.
std::string makeMpo(const std::string& name, const std::vector<std::string>& pictures, const std::string& options) {
  const std::string path = workFolder().file(name);
  std::string command = "python3 " + shellQuote(MAKE_MPO_SCRIPT) + " " + shellQuote(path);
  for (const auto& picture : pictures) command.append(" ").append(shellQuote(picture));
  runOrFail(command + " " + options);
  return path;
}

std::vector<MpImage> mpImages(const std::string& path) {
  std::istringstream values(runOrFail("exiftool -n -a -s3 -MPImageStart -MPImageLength " + shellQuote(path)));
  std::vector<uint64_t> numbers;
  for (uint64_t value = 0; values >> value;) numbers.push_back(value);
  std::vector<MpImage> images;
  // The starts come first and then the lengths: 0, 5000, 4000, 3000 become an image at 0 of length
  // 4000 and one at 5000 of length 3000.
  const size_t count = numbers.size() / 2;
  for (size_t i = 0; i < count; ++i) images.push_back({numbers[i], numbers[count + i]});
  return images;
}

std::pair<int, int> expectDecodes(const Bytes& jpeg) {
  const std::string input = uniqueFile("decode") + ".jpg";
  const std::string output = input + ".ppm";
  writeFile(input, jpeg);
  // The error stream is joined to the output so that a warning from djpeg fails the test as well.
  const auto result = runCommand("djpeg -outfile " + shellQuote(output) + " " + shellQuote(input) + " 2>&1");
  EXPECT_EQ(result.status, 0) << "djpeg: " << result.output;
  EXPECT_EQ(result.output, "") << "djpeg warns";
  std::ifstream ppm(output);
  std::string magic;
  int width = 0, height = 0;
  ppm >> magic >> width >> height;
  return {width, height};
}

CardImage::CardImage(const std::string& name, const Bytes& file, const Layout& layout)
    : m_path(workFolder().file(name + ".img")) {
  // No cluster size means a plain run from sector 100. With 512-byte sectors a file of 1000 bytes
  // takes 2, so the region ends at 100 + 2 - 1 + 24 = 125, that sector included, and the card has
  // 142 sectors.
  if (layout.sectorsPerCluster == 0) {
    m_runStart = kRunStartSector;
    m_runEnd = m_runStart + sectorsFor(file.size(), kSectorSize) - 1 + kRunRegionSlack;
    m_sectors = m_runEnd + 1 + kTrailingSectors;
    testsupport::createImage(m_path, m_sectors * kSectorSize);
    testsupport::writeBytes(m_path, m_runStart * kSectorSize, file);
    return;
  }
  const uint64_t clusterBytes = uint64_t{layout.sectorsPerCluster} * kSectorSize;
  m_sectorOffset = layout.sectorOffset;
  // The sectors skipped in front of the file belong to the chain and can cost another cluster.
  const uint64_t chainBytes = uint64_t{m_sectorOffset} * kSectorSize + file.size();
  m_clusters = chainClusters(sectorsFor(chainBytes, clusterBytes) + layout.extraClusters, layout.fragmented);
  m_table = std::make_shared<FATTableInfo>(std::make_shared<FATDataVector>(), kDataStartSector,
                                           layout.sectorsPerCluster, kSectorSize);
  // The last cluster of a fragmented chain need not be the highest: six clusters end with 4, but
  // the card must reach beyond 8.
  const uint32_t highest = *std::max_element(m_clusters->begin(), m_clusters->end());
  m_sectors = m_table->convertClusterToLBA(highest) + layout.sectorsPerCluster + kTrailingSectors;
  testsupport::createImage(m_path, m_sectors * kSectorSize);
  // The chain is assembled in file order and then cut into clusters, so the skipped sectors, the
  // slack and any extra clusters hold zeros.
  Bytes chain(m_clusters->size() * clusterBytes, 0);
  std::copy(file.begin(), file.end(), chain.begin() + static_cast<ptrdiff_t>(m_sectorOffset * kSectorSize));
  for (size_t i = 0; i < m_clusters->size(); ++i) {
    const auto begin = chain.begin() + static_cast<ptrdiff_t>(i * clusterBytes);
    testsupport::writeBytes(m_path, m_table->convertClusterToLBA((*m_clusters)[i]) * kSectorSize,
                            Bytes(begin, begin + static_cast<ptrdiff_t>(clusterBytes)));
  }
}

uint64_t CardImage::fileStartLBA() const {
  return isChain() ? m_table->convertClusterToLBA(m_clusters->front()) + m_sectorOffset : m_runStart;
}

uint64_t CardImage::regionBytes() const {
  if (!isChain()) return (m_runEnd + 1 - m_runStart) * kSectorSize;
  return (m_clusters->size() * m_table->getSectorPerCluster() - m_sectorOffset) * kSectorSize;
}

// With 512-byte sectors, 8 to a cluster and 3 skipped, file offset 5000 is file sector 9 and chain
// sector 12: sector 4 of the chain's second cluster. The offset must lie within the image's run or
// chain, as the index is not checked.
uint64_t CardImage::cardSectorOf(uint64_t fileOffset) const {
  if (!isChain()) return m_runStart + fileOffset / kSectorSize;
  const uint64_t inChain = m_sectorOffset + fileOffset / kSectorSize;
  const uint32_t perCluster = m_table->getSectorPerCluster();
  return m_table->convertClusterToLBA((*m_clusters)[inChain / perCluster]) + inChain % perCluster;
}

std::shared_ptr<QZ_FILE_FORMAT_INFO> CardImage::runCandidate() const {
  auto candidate = std::make_shared<QZ_FILE_FORMAT_INFO>();
  candidate->startLBA = m_runStart;
  candidate->endLBA = m_runEnd;
  candidate->lastSector = m_sectors;
  candidate->bytesPerSector = kSectorSize;
  return candidate;
}

std::shared_ptr<QZ_FILE_FORMAT_CLUSTER_INFO> CardImage::chainCandidate() const {
  auto candidate = std::make_shared<QZ_FILE_FORMAT_CLUSTER_INFO>();
  // A copy, so a plug-in that changes the candidate's list does not alter the chain that the image
  // computes its sectors from.
  candidate->clusters = std::make_shared<ClusterList>(*m_clusters);
  candidate->startLBA = fileStartLBA();
  candidate->lastSector = m_sectors;
  candidate->bytesPerSector = kSectorSize;
  candidate->fatTableInfo = m_table;
  return candidate;
}

Bytes CardImage::bytesOf(const QZ_FILE_FORMAT_INFO& record) const {
  return testsupport::readBytes(m_path, record.startLBA * kSectorSize + record.startOffset, record.fileSize);
}

Bytes CardImage::bytesOf(const QZ_FILE_FORMAT_CLUSTER_INFO& record) const {
  const uint64_t clusterBytes = uint64_t{m_table->getSectorPerCluster()} * kSectorSize;
  Bytes chain;
  for (uint32_t cluster : *record.clusters) {
    const Bytes bytes = testsupport::readBytes(m_path, m_table->convertClusterToLBA(cluster) * kSectorSize, clusterBytes);
    chain.insert(chain.end(), bytes.begin(), bytes.end());
  }
  // The record may start some sectors into its first cluster, and they are skipped here. A start
  // behind the chain gives no bytes, and an end behind it is cut.
  const uint64_t first = (record.startLBA - m_table->convertClusterToLBA(record.clusters->front())) * kSectorSize +
                         record.startOffset;
  if (first >= chain.size()) return {};
  const uint64_t end = std::min<uint64_t>(chain.size(), first + record.fileSize);
  return Bytes(chain.begin() + static_cast<ptrdiff_t>(first), chain.begin() + static_cast<ptrdiff_t>(end));
}

// The plug-in turns the vector with the candidate into its findings; an answer other than 1 counts
// as nothing found. Chain records keep their clusters and an end sector of 0, run records an end
// sector and null clusters, which is what restore needs for each kind.
std::vector<Found> analyze(TandrelPluginInterface& plugin, const CardImage& image) {
  std::vector<Found> found;
  if (image.isChain()) {
    FileFormatClusterInfoVector files{image.chainCandidate()};
    if (plugin.analyzeFromCluster(files) != 1) return found;
    for (const auto& record : files)
      found.push_back({record->startLBA, record->startOffset, record->fileSize, record->extension,
                       record->restoreByPlugin, image.bytesOf(*record), record->clusters, 0});
    return found;
  }
  FileFormatInfoVector files{image.runCandidate()};
  if (plugin.analyzeFromSector(files) != 1) return found;
  for (const auto& record : files)
    found.push_back({record->startLBA, record->startOffset, record->fileSize, record->extension,
                     record->restoreByPlugin, image.bytesOf(*record), nullptr, record->endLBA});
  return found;
}

void restore(TandrelPluginInterface& plugin, const CardImage& image, const Found& found, const std::string& path) {
  if (image.isChain())
    plugin.restoreSpecialFileFromCluster(image.table().get(), found.startLBA, found.startOffset, found.clusters.get(),
                                         path.c_str(), found.fileSize);
  else
    plugin.restoreSpecialFileFromSector(found.startLBA, found.startOffset, found.endLBA, path.c_str(), found.fileSize);
}

OpenCard::OpenCard(const std::string& imagePath, std::vector<platform::SectorFault> faults)
    : m_drive(kDriveLetter, imagePath, std::move(faults)) {
  QzSectorStream::GetInstance()->OpenDrive(kDriveLetter);
}

OpenCard::OpenCard(std::shared_ptr<platform::ProvidedDisk> disk)
    : m_drive(testsupport::providedDrive(kDriveLetter, std::move(disk))) {
  QzSectorStream::GetInstance()->OpenDrive(kDriveLetter);
}

// CloseDrive acts on the shared stream and names no drive, so two OpenCards must not overlap: the
// end of one would close the other's drive.
OpenCard::~OpenCard() { QzSectorStream::GetInstance()->CloseDrive(); }

CardWithFile::CardWithFile(const std::string& name, const Bytes& file, const Layout& layout,
                           const std::vector<FileFault>& faults)
    : image(name, file, layout), m_card(image.path(), [&] {
        std::vector<platform::SectorFault> sectors;
        for (const FileFault& fault : faults) {
          const uint64_t sector = image.cardSectorOf(fault.fileOffset);
          sectors.push_back({sector, sector, fault.code});
        }
        return sectors;
      }()) {}

// shared_from_this works only on a card owned by a shared_ptr and throws otherwise.
std::unique_ptr<platform::Disk> RecordingCard::open() {
  return std::make_unique<RecordingDisk>(std::static_pointer_cast<RecordingCard>(shared_from_this()));
}

size_t RecordingCard::reads() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_reads;
}

void RecordingCard::countRead() {
  std::lock_guard<std::mutex> guard(m_mutex);
  ++m_reads;
}

}  // namespace jpegtest
