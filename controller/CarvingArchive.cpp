/*
 * Creates the work archive and copies a found file's bytes from the card into it. copyRun passes
 * one span to copySectors, while copyChain cuts the cluster list into runs of consecutive clusters
 * and calls copySectors for each, carrying the skip and the written count from run to run. The
 * copier borrows the stream, archive, buffer and cancel flag, so all of them must outlive it, and
 * it overwrites the buffer. clustersHoldFile is the caller's test, before a copy, that a chain is
 * long enough.
 */
#include "controller/CarvingArchive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/QzSectorStream.h"
#include "fatrescue/FATTableInfo.h"
#include "platform/ErrorCodes.h"
#include "platform/FileHandle.h"
#include "platform/LastError.h"
#include "platform/SafePath.h"

namespace {

constexpr size_t kPathCapacity = 260;
// Chain pieces stay below 1 MiB, so that the device takes each in one transfer.
constexpr uint64_t kLargestChainRead = 0x100000 - 1;

// Rounds up: 513 bytes in sectors of 512 need 2.
uint64_t sectorsFor(uint64_t bytes, uint32_t bytesPerSector) { return (bytes + bytesPerSector - 1) / bytesPerSector; }

}  // namespace

std::unique_ptr<CarvingArchive> CarvingArchive::create(const std::string& folder, uint32_t number) {
  char name[ARCHIVE_FILE_INFO::kArchiveNameCapacity];
  std::snprintf(name, sizeof name, kFileArchiveNameFormat, static_cast<int>(number));
  // Never a name relative to wherever the process happens to run.
  if (folder.empty()) {
    platform::setLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  char path[kPathCapacity];
  if (!platform::combinePath(path, sizeof path, folder.c_str(), name)) return nullptr;
  auto file = platform::FileHandle::createAlways(path);
  if (!file) return nullptr;
  // The constructor is private and so out of std::make_unique's reach.
  return std::unique_ptr<CarvingArchive>(new CarvingArchive(std::move(file), name));
}

CarvingArchive::CarvingArchive(std::unique_ptr<platform::FileHandle> file, const char* name) : m_file(std::move(file)) {
  std::snprintf(m_name, sizeof m_name, "%s", name);
}

// Defined here because the header only declares platform::FileHandle, and unique_ptr needs the
// complete type to delete it.
CarvingArchive::~CarvingArchive() = default;

bool CarvingArchive::size(uint64_t& bytes) const { return m_file->size(bytes); }

bool CarvingArchive::writeAt(uint64_t offset, const unsigned char* data, uint32_t length) {
  uint32_t written = 0;
  return m_file->writeAt(offset, data, length, written);
}

ArchiveCopier::ArchiveCopier(const QzSectorStream& stream, CarvingArchive& archive, std::vector<unsigned char>& buffer,
                             uint32_t bytesPerSector, const std::atomic<int>& cancel)
    : m_stream(stream), m_archive(archive), m_buffer(buffer), m_bytesPerSector(bytesPerSector), m_cancel(cancel) {}

ArchiveCopyOutcome ArchiveCopier::copyRun(const CardBytes& bytes, uint64_t offset, uint32_t pieceSectors,
                                          uint64_t lastSector) {
  return copySectors(bytes.firstLBA, bytes.startOffset, bytes.size, offset, pieceSectors, lastSector);
}

ArchiveCopyOutcome ArchiveCopier::copyChain(const CardBytes& bytes, const FATTableInfo& table, uint64_t offset) {
  const ClusterList& clusters = *bytes.clusters;
  const uint64_t clusterBytes = uint64_t{table.getSectorPerCluster()} * m_bytesPerSector;
  // Sectors of 512 bytes give 1048575 / 512 = 2047 per piece.
  const auto pieceSectors = static_cast<uint32_t>(std::max<uint64_t>(1, kLargestChainRead / m_bytesPerSector));
  uint64_t skip = bytes.sectorOffset * m_bytesPerSector + bytes.startOffset;
  uint64_t written = 0;
  // Clusters 5, 6 and 9 of 4096 bytes, with a skip of 1636 and a size of 10000, make two runs: 5
  // and 6 give 8192 - 1636 = 6556 bytes, and 9 gives the other 3444.
  for (size_t first = 0; first < clusters.size() && written < bytes.size;) {
    size_t end = first + 1;
    while (end < clusters.size() && clusters[end] == clusters[end - 1] + 1) ++end;
    const uint64_t runBytes = (end - first) * clusterBytes;
    if (skip >= runBytes) {
      // The file starts beyond this run, so what is left of the skip carries over to the next one.
      skip -= runBytes;
    } else {
      const uint64_t take = std::min(runBytes - skip, bytes.size - written);
      const ArchiveCopyOutcome run = copySectors(table.convertClusterToLBA(clusters[first]), skip, take,
                                                 offset + written, pieceSectors, UINT64_MAX);
      written += run.written;
      // The count includes the earlier runs, since the caller judges from it how far into the file
      // a write failed.
      if (run.result != ArchiveCopyResult::Copied) return {run.result, written};
      skip = 0;
    }
    first = end;
  }
  // A chain that ends early also arrives here as Copied, with written below the size; that is why
  // clustersHoldFile has to be asked first.
  return {ArchiveCopyResult::Copied, written};
}

ArchiveCopyOutcome ArchiveCopier::copySectors(uint64_t firstLBA, uint64_t skip, uint64_t size, uint64_t offset,
                                              uint32_t pieceSectors, uint64_t lastSector) {
  uint64_t lba = firstLBA + skip / m_bytesPerSector;
  // Applies to the first piece only; later pieces start on a sector boundary.
  uint64_t from = skip % m_bytesPerSector;
  uint64_t written = 0;
  while (written < size) {
    if (lba > lastSector) return {ArchiveCopyResult::PastLastSector, written};
    if (m_cancel.load() != 0) return {ArchiveCopyResult::Cancelled, written};
    // With from at 100 and 1000 bytes left, 1100 bytes round up to 3 sectors of 512, and take
    // below cuts the 1436 usable bytes back to 1000.
    const auto sectors =
        static_cast<uint32_t>(std::min<uint64_t>(pieceSectors, sectorsFor(from + size - written, m_bytesPerSector)));
    const uint32_t length = sectors * m_bytesPerSector;
    if (m_buffer.size() < length) m_buffer.resize(length);
    const uint32_t got = m_stream.ReadSector(m_buffer.data(), length, lba, sectors, true);
    // Zeros keep the later bytes at their offsets, and keep old buffer content out of the archive.
    if (got < length) std::memset(m_buffer.data() + got, 0, length - got);
    const auto take = static_cast<uint32_t>(std::min<uint64_t>(length - from, size - written));
    if (!m_archive.writeAt(offset + written, m_buffer.data() + from, take))
      return {ArchiveCopyResult::WriteFailed, written};
    written += take;
    lba += sectors;
    from = 0;
  }
  return {ArchiveCopyResult::Copied, written};
}

bool clustersHoldFile(size_t clusterCount, uint64_t clusterBytes, uint64_t sectorOffset, uint64_t startOffset,
                      uint32_t bytesPerSector, uint64_t fileSize) {
  const uint64_t skip = sectorOffset * bytesPerSector + startOffset;
  const uint64_t capacity = clusterCount * clusterBytes;
  // Subtracting instead of adding fileSize to skip keeps a huge fileSize from wrapping round, and
  // the first test keeps the difference from going below zero.
  return skip <= capacity && fileSize <= capacity - skip;
}
