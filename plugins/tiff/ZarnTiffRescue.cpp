#include "plugins/tiff/ZarnTiffRescue.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "fatrescue/FATTableInfo.h"
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/NewFile.h"
#include "plugins/tiff/TiffByteReader.h"
#include "plugins/tiff/TiffIfdReader.h"
#include "plugins/tiff/TiffWalk.h"

namespace {

// A restore moves the file through memory in pieces of this size.
constexpr uint32_t kRestoreChunk = 1 << 20;

void setExtension(char (&field)[4], const std::string& extension) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, extension.data(), std::min<size_t>(extension.size(), sizeof field - 1));
}

// The sizing of one candidate, the same for a run of sectors and a chain but for the mode.
struct TiffFinding {
  uint64_t size = 0;
  std::string extension;
  const TIFF_IFD_INFO* embeddedJpeg = nullptr;  // when the size cannot be trusted
};

uint32_t defaultBytesPerSector() { return QzSectorStream::GetInstance()->getDefaultNumberOfBytesPerSector(); }

void writeOrRaise(platform::NewFile& file, const void* bytes, size_t length) {
  if (!file.write(bytes, length)) QZ_THROW(platform::lastError(), 1200);
}

}  // namespace

int ZarnTiffRescue::checkFileFormat(const unsigned char* sector, unsigned long length) {
  if (!sector || length < 4) return 0;
  static const unsigned char kLittleEndian[4] = {'I', 'I', 42, 0};
  static const unsigned char kBigEndian[4] = {'M', 'M', 0, 42};
  return std::memcmp(sector, kLittleEndian, 4) == 0 || std::memcmp(sector, kBigEndian, 4) == 0;
}

int ZarnTiffRescue::cancel() {
  setCancelFlag(1);
  return 1;
}

int ZarnTiffRescue::analyzeFromSector(FileFormatInfoVector& files) {
  RunningFileEndScope running(*this);
  try {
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
  if (info.bytesPerSector == 0) return 0;
  const TiffByteReader reader(info, [this] { return cancelRequested(); });
  const TIFF_FINDING finding = analyzeTiff(reader, TiffWalkMode::ImagesOnly, [this] { return cancelRequested(); });
  if (finding.kind == TIFF_FINDING::NOTHING) return 0;
  if (finding.kind == TIFF_FINDING::EMBEDDED_JPEG) {
    file.startLBA = reader.cardSector(finding.jpegOffset);
    file.startOffset = finding.jpegOffset % info.bytesPerSector;
    file.restoreByPlugin = 1;
  } else {
    file.startOffset = 0;
    file.restoreByPlugin = 0;
  }
  file.fileSize = finding.size;
  setExtension(file.extension, finding.extension);
  return 1;
}

int ZarnTiffRescue::analyzeClusterFile(QZ_FILE_FORMAT_CLUSTER_INFO& file) {
  TIFF_READ_INFO info;
  if (!makeChainReadInfo(file.fatTableInfo.get(), file.clusters.get(), file.startLBA, file.bytesPerSector, info))
    QZ_THROW(ERROR_INVALID_PARAMETER, 331);
  if (info.bytesPerSector == 0) return 0;
  const TiffByteReader reader(info, [this] { return cancelRequested(); });
  const TIFF_FINDING finding = analyzeTiff(reader, TiffWalkMode::EveryIfd, [this] { return cancelRequested(); });
  if (finding.kind == TIFF_FINDING::NOTHING) return 0;
  if (finding.kind == TIFF_FINDING::EMBEDDED_JPEG) {
    // The picture gets the clusters it occupies, so that its first sector lies in its first cluster.
    const uint64_t spc = info.sectorsPerCluster;
    const uint64_t firstCluster = reader.logicalSector(finding.jpegOffset) / spc;
    const uint64_t lastCluster = reader.logicalSector(finding.jpegOffset + finding.size - 1) / spc;
    const ClusterList& chain = *file.clusters;
    auto clusters = std::make_shared<ClusterList>(chain.begin() + static_cast<ptrdiff_t>(firstCluster),
                                                  chain.begin() + static_cast<ptrdiff_t>(lastCluster + 1));
    file.startLBA = reader.cardSector(finding.jpegOffset);
    file.startOffset = finding.jpegOffset % info.bytesPerSector;
    file.restoreByPlugin = 1;
    file.clusters = std::move(clusters);
  } else {
    file.startOffset = 0;
    file.restoreByPlugin = 0;
  }
  file.fileSize = finding.size;
  setExtension(file.extension, finding.extension);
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
    if (!makeChainReadInfo(table, clusters, startLBA, defaultBytesPerSector(), info))
      QZ_THROW(ERROR_INVALID_PARAMETER, 1116);
    copyToFile(TiffByteReader(info, nullptr), startOffset, size, path);
    return 1;
  } catch (const std::bad_alloc&) {
    QZ_THROW(ERROR_NOT_ENOUGH_MEMORY, 1159);
  }
}

void ZarnTiffRescue::copyToFile(const TiffByteReader& reader, uint64_t offset, uint64_t size, const char* path) {
  const uint64_t region = reader.regionSize();
  if (reader.bytesPerSector() == 0 || offset > region) QZ_THROW(ERROR_INVALID_PARAMETER, 1180);
  auto file = platform::NewFile::create(path);
  if (!file) QZ_THROW(platform::lastError(), 1190);

  const uint64_t readable = std::min(size, region - offset);
  std::vector<uint8_t> bytes;
  for (uint64_t done = 0; done < readable; done += bytes.size()) {
    const auto chunk = static_cast<uint32_t>(std::min<uint64_t>(readable - done, kRestoreChunk));
    if (!reader.readBytes(offset + done, chunk, bytes) || bytes.size() != chunk)
      QZ_THROW(ERROR_INVALID_PARAMETER, 1180);
    writeOrRaise(*file, bytes.data(), bytes.size());
  }
  // Where the region ends before the file, the file is filled up with zeros.
  bytes.assign(std::min<uint64_t>(size - readable, kRestoreChunk), 0);
  for (uint64_t left = size - readable; left != 0; left -= std::min<uint64_t>(left, bytes.size()))
    writeOrRaise(*file, bytes.data(), static_cast<size_t>(std::min<uint64_t>(left, bytes.size())));
  if (!file->close()) QZ_THROW(platform::lastError(), 1200);
}
