/*
 * Appends the clusters of found files to one archive file. The run creates the archive and hands
 * each record that is not excluded to visit, which checks the limit and the cluster list, has copy
 * write the bytes, and only then points the record at the archive. Records that do not fit are
 * published with their restore type unchanged. A cancel ends the whole pass and leaves the record
 * being copied unpublished.
 */
#include "fatrescue/FileSystemArchive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "platform/ErrorCodes.h"
#include "platform/FileHandle.h"
#include "platform/LastError.h"
#include "platform/SafePath.h"

namespace {

constexpr size_t kPathCapacity = 260;
constexpr uint64_t kLargestClusterBytes = UINT32_MAX;  // one sector read can fill no more

[[noreturn]] void fail(unsigned long code, const ArchivePassSource& source, unsigned long line) {
  throw QzIOException(code, source.file, line);
}

// The clusters of a record hold all of its bytes; a shorter list cannot give the whole file.
bool clustersHoldTheFile(const ARCHIVE_FILE_INFO& record, uint64_t clusterBytes) {
  // A record without a list counts as zero clusters, so it passes only when its file size is 0.
  const uint64_t clusters = record.clusterList ? record.clusterList->size() : 0;
  return clusters * clusterBytes >= record.fileSize;
}

class ArchivePass {
 public:
  explicit ArchivePass(const ArchivePassInputs& inputs)
      : m_in(inputs),
        m_stream(QzSectorStream::GetInstance()),
        m_clusterBytes(uint64_t{m_stream->getDefaultNumberOfBytesPerSector()} * inputs.sectorsPerCluster) {
    // With a cluster size of 0, clustersHoldTheFile lets only empty files through, so copy never
    // needs a buffer whose size would not fit its 32-bit casts.
    if (m_clusterBytes > kLargestClusterBytes) m_clusterBytes = 0;  // no cluster can be copied
  }

  void run() {
    std::snprintf(m_name, sizeof m_name, kFATArchiveNameFormat, m_in.number);
    char path[kPathCapacity];
    if (!platform::combinePath(path, sizeof path, m_in.folder.c_str(), m_name))
      fail(platform::lastError(), m_in.source, m_in.source.createLine);
    m_archive = platform::FileHandle::createAlways(path);
    if (!m_archive) fail(platform::lastError(), m_in.source, m_in.source.createLine);

    for (const auto& record : m_in.records) {
      // When this check is switched off, a cancel is noticed only between the clusters inside
      // copy.
      if (m_in.cancelBeforeEachRecord && m_in.cancelled()) return;
      if (record->isExcluded()) continue;
      if (!visit(*record)) return;
    }
  }

 private:
  // Copies the record's bytes when they fit, and publishes it; false on cancel.
  bool visit(ARCHIVE_FILE_INFO& record) {
    uint64_t length = 0;
    // Asked anew for each record, because the length is both the use counted against the limit and
    // the offset at which the record's bytes go.
    if (!m_archive->size(length)) fail(platform::lastError(), m_in.source, m_in.source.lengthLine);
    if (isArchivable(length, record.fileSize, m_in.number, m_in.limit, m_in.count) &&
        clustersHoldTheFile(record, m_clusterBytes)) {
      if (!copy(record, length)) return false;
      // Relabelled only now that every one of its bytes lies in the archive.
      std::snprintf(record.archiveFileName, sizeof record.archiveFileName, "%s", m_name);
      record.startPosition = length;
      record.restoreType = RESTORE_FROM_ARCHIVE_FILE;
    }
    // Reached also by a record that was not copied; it still names its old source.
    record.publish();
    return true;
  }

  bool copy(const ARCHIVE_FILE_INFO& record, uint64_t offset) {
    uint64_t remaining = record.fileSize;
    // An empty file may have no cluster list, so this return must come before the list is
    // dereferenced.
    if (remaining == 0) return true;
    std::vector<unsigned char>& buffer = clusterBuffer();
    for (const uint32_t cluster : *record.clusterList) {
      // The list may be longer than the file needs; the surplus clusters are not read.
      if (remaining == 0) break;
      if (m_in.cancelled()) return false;
      // A cluster the card cannot give in full (past its end) reads as zeros, not as the last one.
      std::memset(buffer.data(), 0, buffer.size());
      m_stream->ReadSector(buffer.data(), static_cast<uint32_t>(buffer.size()), m_in.clusterToLBA(cluster),
                           m_in.sectorsPerCluster, true);
      // The last cluster is written only as far as the file goes: 70000 bytes in clusters of 32768
      // become writes of 32768, 32768 and 4464.
      const auto bytes = static_cast<uint32_t>(std::min<uint64_t>(buffer.size(), remaining));
      uint32_t written = 0;
      if (!m_archive->writeAt(offset, buffer.data(), bytes, written))
        fail(platform::lastError(), m_in.source, m_in.source.writeLine);
      offset += bytes;
      remaining -= bytes;
    }
    return true;
  }

  std::vector<unsigned char>& clusterBuffer() {
    try {
      // The size is the same for the whole pass, so only the first call allocates.
      m_buffer.resize(m_clusterBytes);
    } catch (const std::bad_alloc&) {
      fail(ERROR_NOT_ENOUGH_MEMORY, m_in.source, m_in.source.memoryLine);
    }
    return m_buffer;
  }

  // Held by reference, so the caller's inputs must outlive the pass.
  const ArchivePassInputs& m_in;
  // Must stay declared before m_clusterBytes, whose initializer uses it, since members are
  // initialized in declaration order.
  QzSectorStream* m_stream;
  uint64_t m_clusterBytes;
  char m_name[ARCHIVE_FILE_INFO::kArchiveNameCapacity] = {};
  std::unique_ptr<platform::FileHandle> m_archive;
  std::vector<unsigned char> m_buffer;
};

}  // namespace

int isArchivable(uint64_t currentLength, uint64_t fileSize, uint32_t archiveNumber, uint32_t limit, uint32_t count) {
  const uint64_t capacity = uint64_t{limit} * count;
  const uint64_t used = uint64_t{archiveNumber - 1} * limit + currentLength;
  // The first test keeps the subtraction from wrapping, and comparing with the rest avoids a sum
  // that could overflow. With limit 1000, count 2, number 2 and length 300, capacity is 2000 and
  // used is 1300: 699 bytes fit, 700 do not.
  return used < capacity && fileSize < capacity - used ? 1 : 0;
}

void runArchivePass(const ArchivePassInputs& inputs) { ArchivePass(inputs).run(); }
