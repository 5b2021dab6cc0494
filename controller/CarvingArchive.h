#pragma once
// The carving engine's work archive "FILE%04d.BIN" in the work folder, and the copy of a found
// file's bytes from the card to its end. Failures answer false (or null) with lastError() set, so
// that the engine reports them with the source line of the step that failed.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fatrescue/ArchiveFileInfo.h"

class FATTableInfo;
class QzSectorStream;

namespace platform {
class FileHandle;
}

class CarvingArchive {
 public:
  // Created anew (an old one emptied); the folder ends in a separator.
  static std::unique_ptr<CarvingArchive> create(const std::string& folder, uint32_t number);
  ~CarvingArchive();
  CarvingArchive(const CarvingArchive&) = delete;
  CarvingArchive& operator=(const CarvingArchive&) = delete;

  const char* name() const { return m_name; }
  bool size(uint64_t& bytes) const;
  bool writeAt(uint64_t offset, const unsigned char* data, uint32_t length);

 private:
  CarvingArchive(std::unique_ptr<platform::FileHandle> file, const char* name);

  std::unique_ptr<platform::FileHandle> m_file;
  char m_name[ARCHIVE_FILE_INFO::kArchiveNameCapacity] = {};
};

// Where a found file's bytes lie on the card: from a byte offset into a first sector on, either in
// consecutive sectors or along a cluster chain.
struct CardBytes {
  uint64_t firstLBA = 0;  // a run: its first sector; a chain: unused
  const ClusterList* clusters = nullptr;
  uint64_t sectorOffset = 0;  // a chain: sectors into its first cluster
  uint64_t startOffset = 0;   // bytes into the first sector
  uint64_t size = 0;
};

enum class ArchiveCopyResult { Copied, Cancelled, PastLastSector, WriteFailed };

struct ArchiveCopyOutcome {
  ArchiveCopyResult result;
  uint64_t written;  // bytes appended before the copy stopped
};

// Reads the card in pieces (unreadable sectors as zeros) and appends to the archive at offset.
class ArchiveCopier {
 public:
  ArchiveCopier(const QzSectorStream& stream, CarvingArchive& archive, std::vector<unsigned char>& buffer,
                uint32_t bytesPerSector, const std::atomic<int>& cancel);

  // A run is read in pieces of pieceSectors; no piece may start beyond lastSector.
  ArchiveCopyOutcome copyRun(const CardBytes& bytes, uint64_t offset, uint32_t pieceSectors, uint64_t lastSector);
  // Consecutive clusters of the chain are read together.
  ArchiveCopyOutcome copyChain(const CardBytes& bytes, const FATTableInfo& table, uint64_t offset);

 private:
  ArchiveCopyOutcome copySectors(uint64_t firstLBA, uint64_t skip, uint64_t size, uint64_t offset,
                                 uint32_t pieceSectors, uint64_t lastSector);

  const QzSectorStream& m_stream;
  CarvingArchive& m_archive;
  std::vector<unsigned char>& m_buffer;
  uint32_t m_bytesPerSector;
  const std::atomic<int>& m_cancel;
};

// The clusters hold the file's bytes from its offsets on.
bool clustersHoldFile(size_t clusterCount, uint64_t clusterBytes, uint64_t sectorOffset, uint64_t startOffset,
                      uint32_t bytesPerSector, uint64_t fileSize);
