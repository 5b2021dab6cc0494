/*
 * Maps a candidate's sector numbers, counted from 0, to sectors of the card and reads them. run()
 * and chain() fix the geometry and the sector count once, with the card's bound already applied.
 * After that cardSector() does the mapping for read(), which joins neighbouring sectors into one
 * transfer, and part() cuts out a smaller piece with the same rules.
 */
#include "plugins/jpg/JpegSectors.h"

#include <algorithm>
#include <cstring>

#include "common/QzSectorStream.h"
#include "fatrescue/FATTableInfo.h"

namespace {

constexpr uint32_t kSectorsPerRunStep = 128;
constexpr uint32_t kClustersPerChainStep = 2;

}  // namespace

JpegSectors JpegSectors::run(uint64_t startLBA, uint64_t startOffset, uint64_t endLBA, uint64_t lastSector,
                             uint32_t bytesPerSector) {
  // Whole sectors in startOffset move the start, and the rest stays as the offset: 1300 with
  // 512-byte sectors skips 2 sectors and leaves 276.
  JpegSectors sectors(startOffset % bytesPerSector, lastSector, bytesPerSector);
  sectors.m_startLBA = startLBA + startOffset / bytesPerSector;
  // endLBA is inclusive and end is exclusive; UINT64_MAX is kept as it is because adding 1 would
  // wrap to 0.
  uint64_t end = endLBA == UINT64_MAX ? endLBA : endLBA + 1;
  if (lastSector != 0) end = std::min(end, lastSector);
  sectors.m_sectorCount = end > sectors.m_startLBA ? end - sectors.m_startLBA : 0;
  return sectors;
}

JpegSectors JpegSectors::chain(const FATTableInfo& table, std::shared_ptr<const ClusterList> clusters,
                               uint64_t sectorOffset, uint64_t startOffset, uint64_t lastSector,
                               uint32_t bytesPerSector) {
  JpegSectors sectors(startOffset % bytesPerSector, lastSector, bytesPerSector);
  sectors.m_table = &table;
  sectors.m_clusters = std::move(clusters);
  sectors.m_sectorsPerCluster = table.getSectorPerCluster();
  sectors.m_sectorOffset = sectorOffset + startOffset / bytesPerSector;
  // chainSectors() uses the table, the clusters and the cluster size, so these must be set before
  // this call.
  const uint64_t total = sectors.chainSectors();
  sectors.m_sectorCount = total > sectors.m_sectorOffset ? total - sectors.m_sectorOffset : 0;
  return sectors;
}

// The chain's sectors up to the first cluster that reaches the card's bound.
uint64_t JpegSectors::chainSectors() const {
  uint64_t clusters = 0;
  for (uint32_t cluster : *m_clusters) {
    // Stops instead of skipping the cluster, since leaving one out would shift the sectors behind
    // it to wrong positions in the file.
    if (m_lastSector != 0 && m_table->convertClusterToLBA(cluster) + m_sectorsPerCluster > m_lastSector) break;
    ++clusters;
  }
  return clusters * m_sectorsPerCluster;
}

uint64_t JpegSectors::bytesToEnd() const {
  const uint64_t bytes = m_sectorCount * m_bytesPerSector;
  // Without the test, a region with no sectors left would wrap to a huge size.
  return bytes > m_startOffset ? bytes - m_startOffset : 0;
}

// For a chain, index must be below sectorCount(), as the cluster list is not range-checked here.
// With 8 sectors per cluster and m_sectorOffset 3, index 10 is chain sector 13: the second
// cluster, sector 5.
uint64_t JpegSectors::cardSector(uint64_t index) const {
  if (!isChain()) return m_startLBA + index;
  const uint64_t inChain = m_sectorOffset + index;
  return m_table->convertClusterToLBA((*m_clusters)[inChain / m_sectorsPerCluster]) + inChain % m_sectorsPerCluster;
}

uint32_t JpegSectors::sectorsPerStep() const {
  return isChain() ? kClustersPerChainStep * m_sectorsPerCluster : kSectorsPerRunStep;
}

uint32_t JpegSectors::read(uint64_t index, uint32_t count, unsigned char* buffer, bool retryDefect) const {
  std::memset(buffer, 0, static_cast<size_t>(count) * m_bytesPerSector);
  if (index >= m_sectorCount) return 0;
  count = static_cast<uint32_t>(std::min<uint64_t>(count, m_sectorCount - index));
  const QzSectorStream& stream = *QzSectorStream::GetInstance();
  // Each pass extends one transfer while the next sector adjoins on the card. Two adjoining
  // 8-sector clusters followed by a distant one take a transfer of 16 sectors and one of 8.
  for (uint32_t done = 0; done < count;) {
    const uint64_t first = cardSector(index + done);
    uint32_t length = 1;
    while (done + length < count && cardSector(index + done + length) == first + length) ++length;
    stream.ReadSector(buffer + static_cast<size_t>(done) * m_bytesPerSector, length * m_bytesPerSector, first, length,
                      retryDefect);
    done += length;
  }
  return count;
}

std::optional<JpegSectors> JpegSectors::part(uint64_t offset, uint64_t length) const {
  if (!isChain()) {
    const uint64_t startLBA = m_startLBA + offset / m_bytesPerSector;
    const uint64_t endLBA = m_startLBA + (offset + length) / m_bytesPerSector;
    return run(startLBA, offset % m_bytesPerSector, endLBA, m_lastSector, m_bytesPerSector);
  }
  // A length of 0 would make offset + length - 1 point before the range.
  if (length == 0) return std::nullopt;
  const uint64_t firstSector = m_sectorOffset + offset / m_bytesPerSector;
  const uint64_t lastSector = m_sectorOffset + (offset + length - 1) / m_bytesPerSector;
  const uint64_t firstCluster = firstSector / m_sectorsPerCluster;
  const uint64_t lastCluster = lastSector / m_sectorsPerCluster;
  if (lastCluster >= m_clusters->size()) return std::nullopt;
  // With 8 sectors of 512 bytes per cluster and no sector offset, bytes 10000 to 14999 lie in
  // sectors 19 to 29, so clusters 2 and 3 are copied; the new chain starts 3 sectors in, at byte
  // 272.
  auto own = std::make_shared<ClusterList>(m_clusters->begin() + static_cast<ptrdiff_t>(firstCluster),
                                           m_clusters->begin() + static_cast<ptrdiff_t>(lastCluster) + 1);
  return chain(*m_table, std::move(own), firstSector % m_sectorsPerCluster, offset % m_bytesPerSector, m_lastSector,
               m_bytesPerSector);
}
