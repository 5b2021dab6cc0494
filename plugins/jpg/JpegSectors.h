#pragma once
// The sectors a JPEG candidate may occupy, numbered from the one that holds its first byte: a run of
// card sectors through the last sector of its region, or the sectors of a cluster chain. Nothing
// outside them is read, nor any sector at or beyond the card's bound; a chain is read in one
// transfer per run of consecutive card sectors.
#include <cstdint>
#include <memory>
#include <optional>

#include "fatrescue/ArchiveFileInfo.h"

class FATTableInfo;

class JpegSectors {
 public:
  // The run from startLBA through endLBA; lastSector is the card's bound (0: none).
  static JpegSectors run(uint64_t startLBA, uint64_t startOffset, uint64_t endLBA, uint64_t lastSector,
                         uint32_t bytesPerSector);
  // The chain's sectors from sectorOffset sectors into its first cluster. The table must outlive the
  // object; the chain ends before the first cluster that reaches lastSector (0: no bound).
  static JpegSectors chain(const FATTableInfo& table, std::shared_ptr<const ClusterList> clusters, uint64_t sectorOffset,
                           uint64_t startOffset, uint64_t lastSector, uint32_t bytesPerSector);

  bool isChain() const { return m_clusters != nullptr; }
  uint32_t bytesPerSector() const { return m_bytesPerSector; }
  uint64_t startOffset() const { return m_startOffset; }  // the file's first byte inside sector 0
  uint64_t sectorCount() const { return m_sectorCount; }
  // From the file's first byte to the end of the last sector.
  uint64_t bytesToEnd() const;
  uint64_t cardSector(uint64_t index) const;
  // A step of the end-of-image search: 128 sectors of a run, two clusters of a chain.
  uint32_t sectorsPerStep() const;
  const std::shared_ptr<const ClusterList>& clusters() const { return m_clusters; }

  // Reads up to count sectors from index on into buffer (count × bytesPerSector bytes, zeroed first)
  // and answers how many of them lie inside; 0 from the end on. With retryDefect, unreadable sectors
  // come back as zeros; without it, their failure is thrown.
  uint32_t read(uint64_t index, uint32_t count, unsigned char* buffer, bool retryDefect) const;

  // The sectors of the bytes [offset, offset + length), counted from sector 0's first byte, as a file
  // of their own: a run up to the sector holding the byte behind them, or a chain of their own
  // clusters; none when the chain does not hold them whole.
  std::optional<JpegSectors> part(uint64_t offset, uint64_t length) const;

 private:
  JpegSectors(uint64_t startOffset, uint64_t lastSector, uint32_t bytesPerSector)
      : m_startOffset(startOffset), m_lastSector(lastSector), m_bytesPerSector(bytesPerSector) {}

  uint64_t chainSectors() const;

  uint64_t m_startLBA = 0;  // a run's first sector
  const FATTableInfo* m_table = nullptr;
  std::shared_ptr<const ClusterList> m_clusters;
  uint32_t m_sectorsPerCluster = 0;
  uint64_t m_sectorOffset = 0;  // a chain's sectors before the file's first sector
  uint64_t m_startOffset;
  uint64_t m_lastSector;
  uint32_t m_bytesPerSector;
  uint64_t m_sectorCount = 0;
};
