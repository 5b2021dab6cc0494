#include "plugins/jpg/ZarnJpgRescue.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/QzException.h"
#include "common/QzSectorAccessInterface.h"
#include "common/QzSectorStream.h"
#include "fatrescue/FATTableInfo.h"
#include "platform/ErrorCodes.h"
#include "platform/FileHandle.h"
#include "platform/LastError.h"
#include "plugins/jpg/JpegSectors.h"

namespace {

constexpr char kJpegExtension[] = "JPG";
constexpr char kMultiPictureExtension[] = "MPO";
constexpr uint32_t kHeaderWalkSectors = 2;
// A marker, its length and a segment identifier: what the walk looks at before it reads again.
constexpr uint64_t kMarkerLookahead = 8;
constexpr unsigned char kSoiBytes[] = {0xFF, 0xD8};

std::vector<unsigned char> allocateBuffer(uint64_t bytes, unsigned long outOfMemoryLine) {
  try {
    return std::vector<unsigned char>(bytes);
  } catch (const std::bad_alloc&) {
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, outOfMemoryLine);
  }
}

std::shared_ptr<ClusterList> copyClusters(const ClusterList& clusters) {
  try {
    return std::make_shared<ClusterList>(clusters);
  } catch (const std::bad_alloc&) {
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, 1307);
  }
}

// A restore has no candidate to take the sector size from: it is the card's.
uint32_t cardSectorSize(unsigned long notReadyLine) {
  const uint32_t bytesPerSector = QzSectorStream::GetInstance()->getDefaultNumberOfBytesPerSector();
  if (bytesPerSector == 0) QZ_THROW(ERROR_NOT_READY, notReadyLine);
  return bytesPerSector;
}

// files[0] becomes the first found file; the others are appended with the candidate's geometry and table.
template <class Record, class FoundFile, class Describe>
void reportFoundFiles(std::vector<std::shared_ptr<Record>>& files, const std::vector<FoundFile>& found,
                      Describe describe) {
  const Record& candidate = *files[0];
  describe(*files[0], found.front());
  for (size_t i = 1; i < found.size(); ++i) {
    auto record = std::make_shared<Record>();
    record->lastSector = candidate.lastSector;
    record->bytesPerSector = candidate.bytesPerSector;
    record->fatTableInfo = candidate.fatTableInfo;
    describe(*record, found[i]);
    files.push_back(std::move(record));
  }
}

void setExtension(char (&field)[4], const char* extension) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, extension, std::min(std::strlen(extension), sizeof field - 1));
}

}  // namespace

int ZarnJpgRescue::checkFileFormat(const unsigned char* sector, unsigned long length) {
  return jpeg::isExifSignature(sector, length) ? 1 : 0;
}

int ZarnJpgRescue::analyzeFromSector(FileFormatInfoVector& files) {
  RunningFileEndScope running(*this);
  try {
    return analyzeSectorFile(files);
  } catch (const std::bad_alloc&) {
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, 421);
  }
}

int ZarnJpgRescue::analyzeFromCluster(FileFormatClusterInfoVector& files) {
  RunningFileEndScope running(*this);
  try {
    return analyzeClusterFile(files);
  } catch (const std::bad_alloc&) {
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, 1341);
  }
}

int ZarnJpgRescue::cancel() {
  setCancelFlag(1);
  return 1;
}

int ZarnJpgRescue::restoreSpecialFileFromSector(uint64_t startLBA, uint64_t startOffset, uint64_t endLBA,
                                                const char* path, uint64_t) {
  try {
    const uint32_t bytesPerSector = cardSectorSize(884);
    const uint64_t bound = QzSectorStream::GetInstance()->available();
    writeThumbnailFile(JpegSectors::run(startLBA, startOffset, endLBA, bound, bytesPerSector), path, 964, 893);
    return 1;
  } catch (const std::bad_alloc&) {
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, 887);
  }
}

int ZarnJpgRescue::restoreSpecialFileFromCluster(FATTableInfo* table, uint64_t startLBA, uint64_t startOffset,
                                                 const ClusterList* clusters, const char* path, uint64_t) {
  try {
    if (!table || !clusters || clusters->empty() || table->getSectorPerCluster() == 0)
      QZ_THROW(ERROR_INVALID_PARAMETER, 1636);
    const uint64_t firstSector = table->convertClusterToLBA(clusters->front());
    if (firstSector > startLBA) QZ_THROW(ERROR_INVALID_PARAMETER, 1636);
    const uint32_t bytesPerSector = cardSectorSize(1652);
    const uint64_t bound = QzSectorStream::GetInstance()->available();
    // The caller holds the list for the whole call.
    const std::shared_ptr<const ClusterList> borrowed(std::shared_ptr<const ClusterList>(), clusters);
    writeThumbnailFile(
        JpegSectors::chain(*table, borrowed, startLBA - firstSector, startOffset, bound, bytesPerSector), path, 1780,
        1673);
    return 1;
  } catch (const std::bad_alloc&) {
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, 1667);
  }
}

int ZarnJpgRescue::analyzeSectorFile(FileFormatInfoVector& files) {
  if (files.empty() || !files[0] || files[0]->bytesPerSector == 0) return 0;
  QZ_FILE_FORMAT_INFO& candidate = *files[0];
  const auto sectors =
      JpegSectors::run(candidate.startLBA, 0, candidate.endLBA, candidate.lastSector, candidate.bytesPerSector);
  const std::vector<FoundFile> found = foundFiles(findPictures(sectors));
  if (found.empty()) return 0;
  reportFoundFiles(files, found, setFileFormatInfo);
  return 1;
}

int ZarnJpgRescue::analyzeClusterFile(FileFormatClusterInfoVector& files) {
  if (files.empty() || !files[0]) return 0;
  QZ_FILE_FORMAT_CLUSTER_INFO& candidate = *files[0];
  const FATTableInfo* table = candidate.fatTableInfo.get();
  if (!table || !candidate.clusters || candidate.clusters->empty() || candidate.bytesPerSector == 0 ||
      table->getSectorPerCluster() == 0)
    return 0;
  const uint64_t firstSector = table->convertClusterToLBA(candidate.clusters->front());
  if (firstSector > candidate.startLBA) QZ_THROW(ERROR_INVALID_PARAMETER, 1123);
  const auto sectors = JpegSectors::chain(*table, candidate.clusters, candidate.startLBA - firstSector, 0,
                                          candidate.lastSector, candidate.bytesPerSector);
  const std::vector<FoundFile> found = foundFiles(findPictures(sectors));
  if (found.empty()) return 0;
  reportFoundFiles(files, found, setFileFormatClusterInfo);
  return 1;
}

// The first picture and, behind a multi-picture index, the further ones that can be found; none when
// the first has no size or the analysis was cancelled.
ZarnJpgRescue::CandidatePictures ZarnJpgRescue::findPictures(const JpegSectors& sectors) const {
  CandidatePictures found;
  const SizedPicture first = sizePicture(sectors);
  if (!first.size || stopRequested()) return found;
  const uint64_t offset = sectors.startOffset();
  const auto own = sectors.isChain() ? sectors.part(offset, *first.size) : std::nullopt;
  found.images.push_back({sectors.cardSector(0), offset, 0, *first.size, first.markers.thumbnailMode, offset,
                          own ? own->clusters() : nullptr});
  const JPEG_MARKER& app2 = first.markers.app2;
  if (app2.seen) {
    const auto bytes = readSegment(sectors, app2, sectors.isChain() ? 2060 : 691);
    if (bytes) found.index = parseMpfSegment(bytes->data(), bytes->size());
    if (found.index) analyzeMpImages(sectors, app2.position, *found.index, found.images);
  }
  if (stopRequested()) found.images.clear();
  return found;
}

// Walks a picture's header and sizes it: by its end-of-image marker, or as its rebuilt thumbnail.
ZarnJpgRescue::SizedPicture ZarnJpgRescue::sizePicture(const JpegSectors& sectors) const {
  SizedPicture picture;
  picture.walked = walkMarkers(sectors, true, picture.markers);
  if (!picture.walked) return picture;
  if (picture.markers.thumbnailMode) {
    const auto thumbnail = readThumbnail(sectors, picture.markers.app1, sectors.isChain() ? 1446 : 501);
    if (thumbnail) picture.size = thumbnail->rebuiltSize();
  } else {
    picture.size = getSizeByEoi(sectors, picture.markers.sos.position);
  }
  return picture;
}

// The pictures the index lists behind the first, in its order, until one cannot be found.
void ZarnJpgRescue::analyzeMpImages(const JpegSectors& sectors, uint64_t app2Offset, const MP_INDEX& index,
                                    std::vector<JPEG_IMAGE_INFO>& images) const {
  const auto overlapsFound = [&images](uint64_t start, uint64_t size) {
    return std::any_of(images.begin(), images.end(), [&](const JPEG_IMAGE_INFO& image) {
      return start < image.candidateOffset + image.fileSize && image.candidateOffset < start + size;
    });
  };
  for (const MP_ENTRY& entry : index.entries) {
    if (entry.size == 0) return;
    const uint64_t start = app2Offset + kMpBase + entry.dataOffset;
    if (overlapsFound(start, entry.size)) return;
    const auto part = sectors.part(start, entry.size);
    if (!part || !startsWithSignature(*part)) return;
    const SizedPicture picture = sizePicture(*part);
    if (!picture.walked) return;
    if (picture.size)
      images.push_back({part->cardSector(0), part->startOffset(), entry.dataOffset, *picture.size,
                        picture.markers.thumbnailMode, start, part->clusters()});
    if (stopRequested()) return;
  }
}

// One multi-picture file when the index's pictures were all found whole; else one file per picture.
std::vector<ZarnJpgRescue::FoundFile> ZarnJpgRescue::foundFiles(const CandidatePictures& found) {
  const std::vector<JPEG_IMAGE_INFO>& images = found.images;
  if (images.empty()) return {};
  if (!found.index) return {{images.front(), kJpegExtension, false}};
  const bool anyThumbnail =
      std::any_of(images.begin(), images.end(), [](const JPEG_IMAGE_INFO& image) { return image.thumbnailMode != 0; });
  if (images.size() == found.index->imageCount && !anyThumbnail) {
    // Pictures need not follow each other without a gap: the file runs to the end of the last one.
    uint64_t sum = 0, end = 0;
    for (const JPEG_IMAGE_INFO& image : images) {
      sum += image.fileSize;
      end = std::max(end, image.candidateOffset + image.fileSize);
    }
    JPEG_IMAGE_INFO whole = images.front();
    whole.fileSize = std::max(sum, end - whole.candidateOffset);
    return {{whole, found.index->primaryIsBaseline ? kJpegExtension : kMultiPictureExtension, false}};
  }
  std::vector<FoundFile> files;
  for (const JPEG_IMAGE_INFO& image : images) files.push_back({image, kJpegExtension, true});
  return files;
}

// Segment by segment from the file's first byte to the start of scan. A header that breaks behind the
// EXIF segment (an unknown marker, a cut read, the end of the region) makes a thumbnail-mode file; one
// that breaks before it is no file (false).
bool ZarnJpgRescue::walkMarkers(const JpegSectors& sectors, bool cancellable, JPEG_MARKER_INFO& markers) const {
  markers = {};
  const uint32_t bytesPerSector = sectors.bytesPerSector();
  std::vector<unsigned char> window(static_cast<size_t>(kHeaderWalkSectors) * bytesPerSector);
  uint64_t windowStart = 0;
  uint64_t windowEnd = 0;
  uint64_t position = sectors.startOffset();
  for (;;) {
    if (position + kMarkerLookahead > windowEnd) {
      if (cancellable && stopRequested()) break;
      const uint64_t sector = position / bytesPerSector;
      const uint32_t got = sectors.read(sector, kHeaderWalkSectors, window.data(), true);
      if (got == 0) break;
      windowStart = sector * bytesPerSector;
      windowEnd = windowStart + uint64_t{got} * bytesPerSector;
    }
    const auto segment = jpeg::readMarker(window.data(), windowEnd - windowStart, position - windowStart);
    if (segment.kind == jpeg::SegmentKind::Unrecognised) break;
    jpeg::setMarkerInfo(markers, segment, position);
    if (segment.kind == jpeg::SegmentKind::StartOfScan) return true;
    position += segment.length;
  }
  if (!markers.app1.seen) return false;
  markers.thumbnailMode = 1;
  return true;
}

// The size up to the first FF D9 behind the start of scan at `from`; to the end of the region when
// there is none; none when the analysis is cancelled.
std::optional<uint64_t> ZarnJpgRescue::getSizeByEoi(const JpegSectors& sectors, uint64_t from) const {
  const uint32_t bytesPerSector = sectors.bytesPerSector();
  const uint32_t step = sectors.sectorsPerStep();
  auto buffer = allocateBuffer(uint64_t{step} * bytesPerSector, sectors.isChain() ? 1341 : 606);
  jpeg::EoiSearch search;
  uint64_t sector = from / bytesPerSector;
  uint64_t skip = from % bytesPerSector;
  for (;;) {
    if (stopRequested()) return std::nullopt;
    // Reads keep to whole steps from the file's first sector, whatever sector the scan begins in.
    const uint32_t count = step - static_cast<uint32_t>(sector % step);
    const uint32_t got = sectors.read(sector, count, buffer.data(), true);
    if (got == 0) break;
    const uint64_t bytes = uint64_t{got} * bytesPerSector;
    if (const auto end = search.find(buffer.data() + skip, bytes - skip))
      return sector * bytesPerSector + skip + *end - sectors.startOffset();
    sector += got;
    skip = 0;
  }
  const uint64_t toEnd = sectors.bytesToEnd();
  if (toEnd == 0) return std::nullopt;
  return toEnd;
}

// The bytes from the segment's marker to the end of the sectors that hold it; none when one of them
// lies outside the region or is defective. A card that has gone still ends the run with its error.
std::optional<std::vector<unsigned char>> ZarnJpgRescue::readSegment(const JpegSectors& sectors,
                                                                     const JPEG_MARKER& segment,
                                                                     unsigned long outOfMemoryLine) const {
  const uint32_t bytesPerSector = sectors.bytesPerSector();
  const uint64_t first = segment.position / bytesPerSector;
  const uint64_t count = (segment.end() - 1) / bytesPerSector - first + 1;
  auto bytes = allocateBuffer(count * bytesPerSector, outOfMemoryLine);
  try {
    if (sectors.read(first, static_cast<uint32_t>(count), bytes.data(), false) != count) return std::nullopt;
  } catch (const QzIOException& error) {
    if (!isDefectiveSectorCode(error.getErrorCode())) throw;
    return std::nullopt;
  }
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(segment.position % bytesPerSector));
  return bytes;
}

std::optional<ZarnJpgRescue::ExifThumbnail> ZarnJpgRescue::readThumbnail(const JpegSectors& sectors,
                                                                         const JPEG_MARKER& app1,
                                                                         unsigned long outOfMemoryLine) const {
  auto bytes = readSegment(sectors, app1, outOfMemoryLine);
  if (!bytes) return std::nullopt;
  const auto location = jpeg::findThumbnail(bytes->data(), app1.length);
  if (!location) return std::nullopt;
  return ExifThumbnail{std::move(*bytes), *location, app1.length};
}

// A further picture of a multi-picture file must begin with the signature of its own.
bool ZarnJpgRescue::startsWithSignature(const JpegSectors& sectors) const {
  const uint32_t bytesPerSector = sectors.bytesPerSector();
  std::vector<unsigned char> buffer(static_cast<size_t>(kHeaderWalkSectors) * bytesPerSector);
  const uint64_t bytes = uint64_t{sectors.read(0, kHeaderWalkSectors, buffer.data(), true)} * bytesPerSector;
  if (bytes <= sectors.startOffset()) return false;
  return jpeg::isExifSignature(buffer.data() + sectors.startOffset(), bytes - sectors.startOffset());
}

// A restore writes the file or raises: a header without a thumbnail to rebuild from has nothing to write.
void ZarnJpgRescue::writeThumbnailFile(const JpegSectors& sectors, const char* path, unsigned long outOfMemoryLine,
                                       unsigned long noThumbnailLine) const {
  JPEG_MARKER_INFO markers;
  if (!walkMarkers(sectors, false, markers) || !markers.thumbnailMode) QZ_THROW(ERROR_INVALID_DATA, noThumbnailLine);
  const auto thumbnail = readThumbnail(sectors, markers.app1, outOfMemoryLine);
  if (!thumbnail) QZ_THROW(ERROR_INVALID_DATA, noThumbnailLine);
  writeThumbnailJpeg(path, *thumbnail, outOfMemoryLine);
}

// SOI, the whole APP1 segment as the card holds it, then the thumbnail's tables and scan.
void ZarnJpgRescue::writeThumbnailJpeg(const char* path, const ExifThumbnail& thumbnail,
                                       unsigned long outOfMemoryLine) {
  auto file = allocateBuffer(thumbnail.rebuiltSize(), outOfMemoryLine);
  auto out = std::copy(std::begin(kSoiBytes), std::end(kSoiBytes), file.begin());
  out = std::copy_n(thumbnail.app1.begin(), thumbnail.app1Length, out);
  const auto data = thumbnail.app1.begin() + static_cast<ptrdiff_t>(thumbnail.location.dqt);
  std::copy(data, data + static_cast<ptrdiff_t>(thumbnail.location.end - thumbnail.location.dqt), out);
  if (!path) QZ_THROW(ERROR_INVALID_PARAMETER, 1010);
  const auto output = platform::FileHandle::createAlways(path);
  if (!output) QZ_THROW(platform::lastError(), 1012);
  uint32_t written = 0;
  if (!output->writeAt(0, file.data(), static_cast<uint32_t>(file.size()), written))
    QZ_THROW(platform::lastError(), 1016);
}

void ZarnJpgRescue::setFileFormatInfo(QZ_FILE_FORMAT_INFO& record, const FoundFile& file) {
  record.startLBA = file.image.startLBA;
  record.startOffset = file.image.startOffset;
  record.fileSize = file.image.fileSize;
  record.restoreByPlugin = file.image.thumbnailMode;
  record.endLBA = file.image.startLBA + (file.image.startOffset + file.image.fileSize - 1) / record.bytesPerSector;
  setExtension(record.extension, file.extension);
}

void ZarnJpgRescue::setFileFormatClusterInfo(QZ_FILE_FORMAT_CLUSTER_INFO& record, const FoundFile& file) {
  record.startLBA = file.image.startLBA;
  record.startOffset = file.image.startOffset;
  record.fileSize = file.image.fileSize;
  record.restoreByPlugin = file.image.thumbnailMode;
  setExtension(record.extension, file.extension);
  if (file.ownClusters && file.image.clusters) record.clusters = copyClusters(*file.image.clusters);
}
