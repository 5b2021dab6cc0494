/*
 * Serves runs of card sectors from one buffer, refilled by a single transfer when the run asked
 * for does not lie wholly inside it. The pointer returned goes into that buffer, so its bytes last
 * until a later call refills it.
 */
#include "avchd/SectorCache.h"

#include <algorithm>

#include "common/QzSectorStream.h"

SectorCache::SectorCache(const QzSectorStream& stream, uint32_t bytesPerSector, uint32_t windowBytes)
    : m_stream(stream),
      m_bytesPerSector(bytesPerSector),
      m_windowSectors(windowBytes / bytesPerSector),
      m_buffer(static_cast<size_t>(m_windowSectors) * bytesPerSector) {}

const uint8_t* SectorCache::sectors(uint64_t sector, uint32_t count, uint32_t readAhead, uint64_t endSector) {
  if (!holds(sector, count)) {
    const uint64_t wanted = std::clamp<uint64_t>(readAhead, count, m_windowSectors);
    const auto fill = static_cast<uint32_t>(std::min<uint64_t>(wanted, endSector - sector));
    const uint32_t bytes = fill * m_bytesPerSector;
    // The window is emptied first, so that if the read throws, a half-overwritten buffer cannot
    // pass for the old sectors.
    m_count = 0;
    const uint32_t read = m_stream.ReadSector(m_buffer.data(), bytes, sector, fill, true);
    std::fill(m_buffer.begin() + std::min(read, bytes), m_buffer.begin() + bytes, 0);
    m_start = sector;
    m_count = fill;
  }
  return m_buffer.data() + (sector - m_start) * m_bytesPerSector;
}
