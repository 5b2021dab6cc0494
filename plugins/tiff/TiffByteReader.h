#pragma once
// The bytes of one candidate file, counted from the first byte of its start sector, read from a run
// of sectors or along a cluster chain. Every read stays inside the candidate's region.
#include <cstdint>
#include <functional>
#include <vector>

#include "fatrescue/ArchiveFileInfo.h"

class FATTableInfo;

// Where a chain candidate starts in its chain.
struct TIFF_CHAIN_INFO {
  uint32_t clusterCount = 0;
  uint64_t sectorOffset = 0;  // startLBA minus the first sector of the first cluster
  uint64_t capacity = 0;      // bytes of the whole chain
};

struct TIFF_READ_INFO {
  uint32_t runMode = 1;  // 1 a run of sectors, 0 a cluster chain
  uint32_t bytesPerSector = 0;
  uint64_t startLBA = 0;
  uint64_t endLBA = 0;  // run mode: the region's last sector
  const ClusterList* clusters = nullptr;  // chain mode
  const FATTableInfo* table = nullptr;
  uint32_t sectorsPerCluster = 0;
  TIFF_CHAIN_INFO chain;
};

// The read context of a chain candidate whose first byte is the first byte of startLBA; false when
// the chain cannot hold it (no table, no clusters, no cluster size, or startLBA before the first
// cluster).
bool makeChainReadInfo(const FATTableInfo* table, const ClusterList* clusters, uint64_t startLBA,
                       uint32_t bytesPerSector, TIFF_READ_INFO& info);

// Answers true when the caller wants the reading to stop.
using TiffCancelCheck = std::function<bool()>;

class TiffByteReader {
 public:
  TiffByteReader(const TIFF_READ_INFO& info, TiffCancelCheck cancelled);

  // Bytes from the candidate's first byte to the end of its region: a chain candidate's region ends
  // with its chain, so the sectors of the first cluster before startLBA are not part of it.
  uint64_t regionSize() const;

  // Up to length bytes at offset, fewer where the region ends. False when offset lies beyond the
  // region or a cancel came; a read error of the card leaves as the sector stream's exception.
  bool readBytes(uint64_t offset, uint32_t length, std::vector<uint8_t>& bytes) const;

  // The card sector that holds the byte at offset, which lies inside the region.
  uint64_t cardSector(uint64_t offset) const;
  // The sector that holds the byte at offset, counted from startLBA in run mode and from the chain's
  // first sector in chain mode.
  uint64_t logicalSector(uint64_t offset) const;

  bool cancelled() const { return m_cancelled && m_cancelled(); }
  uint32_t bytesPerSector() const { return m_info.bytesPerSector; }
  const TIFF_READ_INFO& info() const { return m_info; }

 private:
  // How many sectors from the logical sector on lie one after the other on the card.
  uint64_t contiguousSectors(uint64_t logical) const;
  uint64_t cardSectorOfLogical(uint64_t logical) const;

  TIFF_READ_INFO m_info;
  TiffCancelCheck m_cancelled;
};
