/*
 * Connects the TIFF analysis to the host's plug-in calls. An analysis builds a reader over a
 * sector range or a cluster chain, runs analyzeTiff and writes the finding back into the host's
 * record; a record without a finding is left as it was and 0 is returned. A restore builds the
 * same kind of reader and copies a byte range of it to a new file. Failures such as bad
 * parameters, disk errors or lack of memory leave as exceptions with an error code and a place
 * number.
 */
#include "plugins/tiff/ZarnTiffRescue.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/FileHandle.h"
#include "plugins/tiff/TiffWalk.h"

namespace {

// A restore moves the file through memory in pieces of this size.
constexpr uint32_t kRestoreChunk = 1 << 20;

// Keeps at most three characters, so the field ends in a zero byte: "JPG" fits whole, a
// four-letter name would lose its last letter.
void setExtension(char (&field)[4], const std::string& extension) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, extension.data(), std::min<size_t>(extension.size(), sizeof field - 1));
}

// The restore calls have no sector size among their parameters and take this one.
uint32_t defaultBytesPerSector() { return QzSectorStream::GetInstance()->getDefaultNumberOfBytesPerSector(); }

// A found file as the host's record describes it: a TIFF file from the candidate's first byte, or the
// embedded JPEG picture, which only the plug-in writes.
template <class Record>
void describeFinding(Record& file, const TIFF_FINDING& finding, const TiffByteReader& reader) {
  // A picture at byte 1300 with 512-byte sectors gets the card sector of that byte as startLBA and
  // 1300 % 512 = 276 as startOffset. A TIFF file keeps its startLBA.
  const bool jpeg = finding.kind == TIFF_FINDING::EMBEDDED_JPEG;
  if (jpeg) file.startLBA = reader.cardSector(finding.jpegOffset);
  file.startOffset = jpeg ? finding.jpegOffset % reader.bytesPerSector() : 0;
  file.restoreByPlugin = jpeg ? 1 : 0;
  file.fileSize = finding.size;
  setExtension(file.extension, finding.extension);
}

// The clusters of the chain that hold the range, so that its first sector lies in the first of them.
std::shared_ptr<ClusterList> clustersOfRange(const TiffByteReader& reader, uint64_t offset, uint64_t length) {
  const TIFF_READ_INFO& info = reader.info();
  // With 8 sectors per cluster, logical sectors 10 to 30 lie in clusters 1 to 3 of the chain; the
  // end iterator is one past the last. The length must not be 0, or the last byte's offset would
  // fall before the range; findEmbeddedJpeg passes over empty pictures.
  const uint64_t first = reader.logicalSector(offset) / info.sectorsPerCluster;
  const uint64_t last = reader.logicalSector(offset + length - 1) / info.sectorsPerCluster;
  return std::make_shared<ClusterList>(info.clusters->begin() + static_cast<ptrdiff_t>(first),
                                       info.clusters->begin() + static_cast<ptrdiff_t>(last + 1));
}

// Appends to the file; a full disk raises 112, another failed write 29.
void writeOrRaise(platform::FileHandle& file, uint64_t& position, const std::vector<uint8_t>& bytes, size_t length) {
  uint32_t written = 0;
  if (!file.writeAt(position, bytes.data(), static_cast<uint32_t>(length), written)) QZ_THROW(platform::lastError(), 1200);
  // Advances by what was reported as written, so the caller's loop goes on from there if that is
  // less than length.
  position += written;
}

// Writes size bytes of the reader's range from offset on into a file at path, created anew.
void copyToFile(const TiffByteReader& reader, uint64_t offset, uint64_t size, const char* path) {
  const uint64_t region = reader.regionSize();
  // Checked before the file is created, and it keeps region - offset below from wrapping. An
  // offset equal to the region is accepted and gives a file of zeros.
  if (reader.bytesPerSector() == 0 || offset > region) QZ_THROW(ERROR_INVALID_PARAMETER, 1180);
  auto file = path ? platform::FileHandle::createAlways(path) : nullptr;
  if (!file) QZ_THROW(path ? platform::lastError() : ERROR_INVALID_PARAMETER, 1190);

  uint64_t position = 0;
  // With a region of 1000 bytes, offset 300 and size 900, 700 bytes are copied and 200 zeros
  // follow.
  const uint64_t readable = std::min(size, region - offset);
  std::vector<uint8_t> bytes;
  while (position < readable) {
    const auto chunk = static_cast<uint32_t>(std::min<uint64_t>(readable - position, kRestoreChunk));
    // A short read raises an error instead of being padded, because these bytes lie inside the
    // region.
    if (!reader.readBytes(offset + position, chunk, bytes) || bytes.size() != chunk)
      QZ_THROW(ERROR_INVALID_PARAMETER, 1180);
    writeOrRaise(*file, position, bytes, bytes.size());
  }
  // Where the region ends before the file, the file is filled up with zeros.
  bytes.assign(std::min<uint64_t>(size - readable, kRestoreChunk), 0);
  while (position < size) writeOrRaise(*file, position, bytes, std::min<uint64_t>(size - position, bytes.size()));
}

}  // namespace

int ZarnTiffRescue::checkFileFormat(const unsigned char* sector, unsigned long length) {
  // Compares the byte order mark and the number 42 in that order; whether the directories make
  // sense is left to the analysis.
  if (!sector || length < 4) return 0;
  static const unsigned char kLittleEndian[4] = {'I', 'I', 42, 0};
  static const unsigned char kBigEndian[4] = {'M', 'M', 0, 42};
  return std::memcmp(sector, kLittleEndian, 4) == 0 || std::memcmp(sector, kBigEndian, 4) == 0;
}

int ZarnTiffRescue::cancel() {
  // Just sets the flag. A running analysis sees it through cancelCheck when its reader next asks,
  // and then ends without a finding or with what it had already settled.
  setCancelFlag(1);
  return 1;
}

int ZarnTiffRescue::analyzeFromSector(FileFormatInfoVector& files) {
  RunningFileEndScope running(*this);
  try {
    // Just the first record is analyzed, and it is updated in place.
    return files.empty() || !files[0] ? 0 : analyzeSectorFile(*files[0]);
  } catch (const std::bad_alloc&) {
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, 294);
  }
}

int ZarnTiffRescue::analyzeFromCluster(FileFormatClusterInfoVector& files) {
  RunningFileEndScope running(*this);
  try {
    return files.empty() || !files[0] ? 0 : analyzeClusterFile(*files[0]);
  } catch (const std::bad_alloc&) {
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, 511);
  }
}

int ZarnTiffRescue::analyzeSectorFile(QZ_FILE_FORMAT_INFO& file) {
  TIFF_READ_INFO info;
  info.runMode = 1;
  info.bytesPerSector = file.bytesPerSector;
  info.startLBA = file.startLBA;
  info.endLBA = file.endLBA;
  // describeFinding takes a remainder by the sector size, so 0 must not get that far.
  if (info.bytesPerSector == 0) return 0;
  const TiffByteReader reader(info, cancelCheck());
  const TIFF_FINDING finding = analyzeTiff(reader, TiffWalkMode::ImagesOnly);
  if (finding.kind == TIFF_FINDING::NOTHING) return 0;
  describeFinding(file, finding, reader);
  return 1;
}

int ZarnTiffRescue::analyzeClusterFile(QZ_FILE_FORMAT_CLUSTER_INFO& file) {
  TIFF_READ_INFO info;
  if (!makeChainReadInfo(file.fatTableInfo.get(), file.clusters.get(), file.startLBA, file.bytesPerSector, info))
    QZ_THROW(ERROR_INVALID_PARAMETER, 331);
  if (info.bytesPerSector == 0) return 0;
  const TiffByteReader reader(info, cancelCheck());
  const TIFF_FINDING finding = analyzeTiff(reader, TiffWalkMode::EveryIfd);
  if (finding.kind == TIFF_FINDING::NOTHING) return 0;
  std::shared_ptr<ClusterList> jpegClusters;
  // Worked out while file still has the full chain the reader was built from. The shortened list
  // replaces it last, after describeFinding has asked the reader for the start sector.
  if (finding.kind == TIFF_FINDING::EMBEDDED_JPEG) jpegClusters = clustersOfRange(reader, finding.jpegOffset, finding.size);
  describeFinding(file, finding, reader);
  if (jpegClusters) file.clusters = std::move(jpegClusters);
  return 1;
}

int ZarnTiffRescue::restoreSpecialFileFromSector(uint64_t startLBA, uint64_t startOffset, uint64_t endLBA,
                                                 const char* path, uint64_t size) {
  try {
    TIFF_READ_INFO info;
    info.runMode = 1;
    info.bytesPerSector = defaultBytesPerSector();
    info.startLBA = startLBA;
    info.endLBA = endLBA;
    // A restore is no analysis: a cancelled carving run does not stop the saving of what it found.
    copyToFile(TiffByteReader(info, nullptr), startOffset, size, path);
    return 1;
  } catch (const std::bad_alloc&) {
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, 628);
  }
}

int ZarnTiffRescue::restoreSpecialFileFromCluster(FATTableInfo* table, uint64_t startLBA, uint64_t startOffset,
                                                  const ClusterList* clusters, const char* path, uint64_t size) {
  try {
    TIFF_READ_INFO info;
    // Unlike an empty sector size in an analysis, which returns 0, a chain that cannot be set up
    // raises an error here and in analyzeClusterFile.
    if (!makeChainReadInfo(table, clusters, startLBA, defaultBytesPerSector(), info))
      QZ_THROW(ERROR_INVALID_PARAMETER, 1116);
    copyToFile(TiffByteReader(info, nullptr), startOffset, size, path);
    return 1;
  } catch (const std::bad_alloc&) {
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, 1159);
  }
}
