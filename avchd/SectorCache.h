#pragma once
// A window of consecutive card sectors read in one transfer, so that the scan examines its units in
// place instead of reading each one from the card. Unreadable sectors come back as zeros (defect
// retry); a card that has gone still ends the scan with its error.
#include <cstdint>
#include <vector>

class QzSectorStream;

class SectorCache {
 public:
  SectorCache(const QzSectorStream& stream, uint32_t bytesPerSector, uint32_t windowBytes);

  bool holds(uint64_t sector, uint32_t count) const {
    return m_count != 0 && sector >= m_start && sector + count <= m_start + m_count;
  }
  // The bytes of count sectors from sector on. When they are not in the window it is refilled from
  // sector with up to readAhead sectors (at least count), never past endSector.
  const uint8_t* sectors(uint64_t sector, uint32_t count, uint32_t readAhead, uint64_t endSector);
  uint32_t windowSectors() const { return m_windowSectors; }

 private:
  const QzSectorStream& m_stream;
  uint32_t m_bytesPerSector;
  uint32_t m_windowSectors;
  std::vector<uint8_t> m_buffer;
  uint64_t m_start = 0;
  uint32_t m_count = 0;
};
