/*
 * Cuts a file into pieces of whole sectors, either in fixed steps or along a cluster list. The
 * factories store the geometry, next finds where the following piece lies, and fill sizes it and
 * counts down the missing bytes. Whether a cluster list is set decides between the two ways.
 */
#include "fatrescue/FileOnCard.h"

#include <algorithm>
#include <utility>

namespace {

constexpr uint32_t kFirstCluster = 2;

}  // namespace

FileOnCard FileOnCard::sectorRun(uint64_t startLBA, uint32_t startOffset, uint64_t fileSize, uint32_t sectorSize,
                                 uint32_t stepSectors) {
  FileOnCard file(fileSize, sectorSize, startOffset);
  file.m_nextLBA = startLBA;
  file.m_stepSectors = stepSectors;
  return file;
}

FileOnCard FileOnCard::clusterChain(const ClusterList& clusters, std::function<uint64_t(uint32_t)> clusterToLBA,
                                    uint32_t sectorsPerCluster, uint32_t sectorOffset, uint32_t startOffset,
                                    uint64_t fileSize, uint32_t sectorSize) {
  FileOnCard file(fileSize, sectorSize, startOffset);
  file.m_clusters = &clusters;
  file.m_clusterToLBA = std::move(clusterToLBA);
  file.m_sectorsPerCluster = sectorsPerCluster;
  file.m_sectorOffset = sectorOffset;
  return file;
}

bool FileOnCard::next(CardPiece& piece) {
  if (m_missing == 0) return false;
  if (!m_clusters) {
    fill(piece, m_nextLBA, m_stepSectors);
    m_nextLBA += m_stepSectors;
    return true;
  }
  if (m_nextCluster >= m_clusters->size()) return false;
  const uint32_t cluster = (*m_clusters)[m_nextCluster];
  // The index stays on the bad cluster, so further calls also answer false and missing() keeps the
  // bytes not given.
  if (cluster < kFirstCluster) return false;  // no cluster of the card: the chain is broken there
  ++m_nextCluster;
  // This has to be read before fill, which clears m_first.
  const uint32_t skipped = m_first ? m_sectorOffset : 0;
  fill(piece, m_clusterToLBA(cluster) + skipped, m_sectorsPerCluster - skipped);
  return true;
}

void FileOnCard::fill(CardPiece& piece, uint64_t lba, uint32_t capacitySectors) {
  const uint32_t offset = m_first ? m_startOffset : 0;
  // With steps of 8 sectors of 512 bytes, offset 100 and 5000 bytes, the first piece has 4096 -
  // 100 = 3996 bytes in 8 sectors; the second has the other 1004 bytes in 2 sectors, not 8.
  const uint64_t capacity = uint64_t{capacitySectors} * m_sectorSize - offset;
  const auto bytes = static_cast<uint32_t>(std::min(capacity, m_missing));
  piece = CardPiece{lba, static_cast<uint32_t>((uint64_t{offset} + bytes + m_sectorSize - 1) / m_sectorSize),
                    offset, bytes};
  m_missing -= bytes;
  m_first = false;
}
