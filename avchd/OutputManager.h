#pragma once
// Writes a chain of fragments as a stream file: the PAT and PMT copies of a continuation chain,
// the card data of its fragments, and null packets up to a multiple of 6144 bytes. The card is read
// with defect retry (unreadable sectors arrive as zeros); a card that has gone ends the write. On
// request the card bytes copied are overwritten with zeros, and only those.
#include <atomic>
#include <cstdint>
#include <vector>

#include "avchd/FragmentList.h"

class QzSectorStream;
namespace platform {
class FileHandle;
}

class OutputManager {
 public:
  OutputManager(const QzSectorStream& stream, uint32_t bytesPerSector);

  // Creates the file at path and writes chain number ordinal of the list (counted from 0).
  bool writeChainToFile(const FragmentList& list, uint32_t ordinal, const char* path, uint64_t requested,
                        int zeroSource);
  // Overwrites with zeros the card bytes that writeChainToFile copies for the same chain and size,
  // without writing a file: the clearing of a stream already saved whole.
  bool zeroChainOnCard(const FragmentList& list, uint32_t ordinal, uint64_t requested);
  // Writes the chain that begins at first into the file from position on, without touching the card;
  // written receives the bytes written, fill included.
  bool writeChainToHandle(platform::FileHandle& file, uint64_t position, uint64_t& written, const AVC_FRAGMENT& first,
                          uint64_t requested);
  // Of the running restore: bytes written / bytes requested x 90, at most 90; 0 before any.
  unsigned long getProgress() const;
  void resetProgress();

 private:
  // The state of one write, its own so that a restore and an archive copy can run at once; a
  // restore's counter is also read by the progress query.
  struct Write {
    platform::FileHandle* file;  // null: nothing is written, only counted
    uint64_t position;
    std::atomic<uint64_t>& written;
    bool zeroSource;
    // A restore refuses card bytes an earlier save zeroed; the archive copy takes what the card holds.
    bool refuseZeroed;
    std::vector<uint8_t> buffer = {};
  };

  static const AVC_FRAGMENT& chainStart(const FragmentList& list, uint32_t ordinal);
  bool writeChain(const AVC_FRAGMENT& first, Write& write, uint64_t requested);
  bool writePatPmt(Write& write, const AVC_FRAGMENT& fragment);
  bool copySectors(Write& write, uint32_t sector, uint32_t skip, uint64_t length);
  bool fill(Write& write);
  void append(Write& write, const uint8_t* bytes, uint32_t length, unsigned long failureLine);

  const QzSectorStream& m_stream;
  uint32_t m_bytesPerSector;
  std::atomic<uint64_t> m_restoreWritten{0};
  std::atomic<uint64_t> m_restoreRequested{0};
};

// Bytes a write of the requested size adds with its fill of null packets.
uint64_t filledStreamSize(uint64_t requested);
