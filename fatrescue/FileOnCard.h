#pragma once
// Where a found file's bytes lie on the card, given out piece by piece: a run of whole sectors and
// the file's bytes inside it. A file of consecutive sectors comes in steps of a fixed number of
// sectors, a file along a cluster chain one cluster at a time (its first cluster from the file's
// first sector on). A piece never reaches past the file's last sector, so that what is read and,
// in operator mode, written back is the file's own sectors and no others.
#include <cstdint>
#include <functional>

#include "fatrescue/ArchiveFileInfo.h"

struct CardPiece {
  uint64_t lba = 0;
  uint32_t sectors = 0;
  uint32_t offset = 0;  // the file's first byte in the piece
  uint32_t bytes = 0;   // the file's bytes in the piece
};

class FileOnCard {
 public:
  // The file begins startOffset bytes into sector startLBA; startOffset lies inside the sector.
  static FileOnCard sectorRun(uint64_t startLBA, uint32_t startOffset, uint64_t fileSize, uint32_t sectorSize,
                              uint32_t stepSectors);
  // The file begins sectorOffset sectors and startOffset bytes into the first cluster; sectorOffset
  // lies inside the cluster and startOffset inside the sector. The list must outlive the object.
  static FileOnCard clusterChain(const ClusterList& clusters, std::function<uint64_t(uint32_t)> clusterToLBA,
                                 uint32_t sectorsPerCluster, uint32_t sectorOffset, uint32_t startOffset,
                                 uint64_t fileSize, uint32_t sectorSize);

  // The next piece; false once the file is complete, or its cluster list has ended or holds a
  // cluster below 2 (no cluster of the card).
  bool next(CardPiece& piece);
  // The file's bytes that no piece has given yet.
  uint64_t missing() const { return m_missing; }

 private:
  FileOnCard(uint64_t fileSize, uint32_t sectorSize, uint32_t startOffset)
      : m_missing(fileSize), m_sectorSize(sectorSize), m_startOffset(startOffset) {}
  void fill(CardPiece& piece, uint64_t lba, uint32_t capacitySectors);

  uint64_t m_missing;
  uint32_t m_sectorSize;
  uint32_t m_startOffset;
  bool m_first = true;
  // A run of sectors
  uint64_t m_nextLBA = 0;
  uint32_t m_stepSectors = 0;
  // A cluster chain
  const ClusterList* m_clusters = nullptr;
  std::function<uint64_t(uint32_t)> m_clusterToLBA;
  size_t m_nextCluster = 0;
  uint32_t m_sectorsPerCluster = 0;
  uint32_t m_sectorOffset = 0;
};
