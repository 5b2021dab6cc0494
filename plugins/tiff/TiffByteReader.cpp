/*
 * Turns a byte range of a candidate into sector reads on the card, for a run of sectors and a
 * cluster chain alike. An offset first becomes a logical sector, which cardSectorOfLogical maps to
 * the card, through the cluster list in chain mode. readBytes clips the range to regionSize and
 * reads it in pieces that lie together on the card, asking for a cancel before each one.
 */
#include "plugins/tiff/TiffByteReader.h"

#include <algorithm>
#include <cstring>

#include "common/QzSectorStream.h"
#include "fatrescue/FATTableInfo.h"

namespace {

// Contiguous sectors go to the card in reads of up to this many bytes.
constexpr uint64_t kLargestRead = 0x10000;

}  // namespace

bool makeChainReadInfo(const FATTableInfo* table, const ClusterList* clusters, uint64_t startLBA,
                       uint32_t bytesPerSector, TIFF_READ_INFO& info) {
  if (!table || !clusters || clusters->empty() || table->getSectorPerCluster() == 0) return false;
  const uint64_t firstSector = table->convertClusterToLBA(clusters->front());
  if (firstSector > startLBA) return false;
  // The context keeps bare pointers to the table and the cluster list, so both must outlive every
  // reader that uses it.
  info = TIFF_READ_INFO{};
  info.runMode = 0;
  info.bytesPerSector = bytesPerSector;
  info.startLBA = startLBA;
  info.clusters = clusters;
  info.table = table;
  info.sectorsPerCluster = table->getSectorPerCluster();
  info.chain.clusterCount = static_cast<uint32_t>(clusters->size());
  info.chain.sectorOffset = startLBA - firstSector;
  info.chain.capacity = static_cast<uint64_t>(clusters->size()) * info.sectorsPerCluster * bytesPerSector;
  return true;
}

TiffByteReader::TiffByteReader(const TIFF_READ_INFO& info, TiffCancelCheck cancelled)
    : m_info(info), m_cancelled(std::move(cancelled)) {}

uint64_t TiffByteReader::regionSize() const {
  const uint64_t bps = m_info.bytesPerSector;
  if (m_info.runMode) {
    if (m_info.endLBA < m_info.startLBA) return 0;
    return (m_info.endLBA - m_info.startLBA + 1) * bps;
  }
  const uint64_t skipped = m_info.chain.sectorOffset * bps;
  // Three clusters of 8 sectors of 512 bytes hold 12288 bytes; a start 2 sectors in leaves 11264.
  // A start behind the chain's end gives 0 instead of wrapping.
  return m_info.chain.capacity > skipped ? m_info.chain.capacity - skipped : 0;
}

uint64_t TiffByteReader::logicalSector(uint64_t offset) const {
  const uint64_t sector = offset / m_info.bytesPerSector;
  return m_info.runMode ? sector : m_info.chain.sectorOffset + sector;
}

uint64_t TiffByteReader::cardSector(uint64_t offset) const { return cardSectorOfLogical(logicalSector(offset)); }

uint64_t TiffByteReader::cardSectorOfLogical(uint64_t logical) const {
  if (m_info.runMode) return m_info.startLBA + logical;
  const uint64_t spc = m_info.sectorsPerCluster;
  return m_info.table->convertClusterToLBA((*m_info.clusters)[logical / spc]) + logical % spc;
}

uint64_t TiffByteReader::contiguousSectors(uint64_t logical) const {
  if (m_info.runMode) return UINT64_MAX;
  const uint64_t spc = m_info.sectorsPerCluster;
  // With 8 sectors per cluster, logical sector 13 is the sixth of its cluster, so 3 sectors can be
  // read before the next cluster is looked up.
  return spc - logical % spc;
}

bool TiffByteReader::readBytes(uint64_t offset, uint32_t length, std::vector<uint8_t>& bytes) const {
  bytes.clear();
  const uint64_t bps = m_info.bytesPerSector;
  const uint64_t region = regionSize();
  if (bps == 0 || offset > region) return false;
  const uint64_t available = std::min<uint64_t>(length, region - offset);
  // An offset right at the region's end succeeds with no bytes, so callers have to check the size
  // they got.
  if (available == 0) return true;

  const uint64_t skip = offset % bps;  // the range's first byte inside its first sector
  uint64_t logical = logicalSector(offset);
  // Rounds up over the skipped bytes too: 100 bytes at offset 1000 skip 488 and need 2 sectors of
  // 512.
  uint64_t sectorsLeft = (skip + available + bps - 1) / bps;
  if (!m_info.runMode && (logical + sectorsLeft - 1) / m_info.sectorsPerCluster >= m_info.clusters->size())
    return false;  // beyond the chain
  const uint64_t largestRun = std::max<uint64_t>(1, kLargestRead / bps);
  std::vector<unsigned char> buffer;
  bytes.reserve(available);
  QzSectorStream* stream = QzSectorStream::GetInstance();
  while (sectorsLeft != 0) {
    if (cancelled()) return false;
    const uint64_t run = std::min({sectorsLeft, contiguousSectors(logical), largestRun});
    // Sectors beyond the end of the device come back as zeros, like unreadable ones.
    buffer.assign(run * bps, 0);
    stream->ReadSector(buffer.data(), static_cast<uint32_t>(buffer.size()), cardSectorOfLogical(logical),
                       static_cast<uint32_t>(run), true);
    // The skip applies to the first run alone; bytes is no longer empty after it.
    const uint64_t from = bytes.empty() ? skip : 0;
    const uint64_t count = std::min<uint64_t>(buffer.size() - from, available - bytes.size());
    bytes.insert(bytes.end(), buffer.begin() + static_cast<ptrdiff_t>(from),
                 buffer.begin() + static_cast<ptrdiff_t>(from + count));
    logical += run;
    sectorsLeft -= run;
  }
  return true;
}
