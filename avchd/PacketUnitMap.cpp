/*
 * Records which 6144-byte units of a card hold a possible fragment sector, and takes the other
 * units out of a candidate bitmap. note must have seen a range before withdrawFrom gets it,
 * because a unit that was not read has the same clear bit as one that was read and found empty.
 * Both work unit by unit and stop at the end of the map.
 */
#include "avchd/PacketUnitMap.h"

#include <algorithm>

#include "avchd/CSpaceBitmap.h"
#include "avchd/FragmentScan.h"

namespace {

uint32_t sectorsPerUnit(uint32_t bytesPerSector) {
  return bytesPerSector != 0 && PacketUnitMap::kMapUnitBytes % bytesPerSector == 0
             ? PacketUnitMap::kMapUnitBytes / bytesPerSector
             : 0;
}

}  // namespace

// Both counts round up, so a last part unit has a mark too: with 512-byte sectors a unit is 12
// sectors, and 100 sectors give 9 units in one 64-bit word.
PacketUnitMap::PacketUnitMap(uint64_t sectors, uint32_t bytesPerSector)
    : m_bytesPerSector(bytesPerSector),
      m_unitSectors(sectorsPerUnit(bytesPerSector)),
      m_units(m_unitSectors ? (sectors + m_unitSectors - 1) / m_unitSectors : 0),
      m_marks((m_units + 63) / 64) {}

// One sector that may begin or continue a fragment marks its unit: the rest of it need not be looked at.
void PacketUnitMap::note(uint64_t first, uint32_t count, const uint8_t* bytes) {
  if (m_unitSectors == 0) return;
  const uint64_t end = std::min<uint64_t>(first + count, m_units * m_unitSectors);
  for (uint64_t sector = first; sector < end;) {
    const uint64_t unit = sector / m_unitSectors;
    const uint64_t unitEnd = (unit + 1) * m_unitSectors;
    if (!marked(unit)) {
      for (; sector < end && sector < unitEnd; ++sector) {
        if (!FragmentScan::mayBeginOrContinueAt(bytes + (sector - first) * m_bytesPerSector, m_bytesPerSector))
          continue;
        mark(unit);
        break;
      }
    }
    sector = unitEnd;
  }
}

// Gathers neighbouring unmarked units into one BitOff call: with 12-sector units and only unit 1
// marked, 36 sectors from 0 clear 0 to 11 at the mark and 24 to 35 at the end.
void PacketUnitMap::withdrawFrom(CSpaceBitmap& candidates, uint64_t first, uint64_t count) const {
  if (m_unitSectors == 0) return;
  const uint64_t end = std::min({first + count, m_units * m_unitSectors, uint64_t{candidates.bitCount()}});
  uint64_t clearFrom = first;
  const auto clearTo = [&](uint64_t sector) {
    if (sector > clearFrom)
      candidates.BitOff(static_cast<uint32_t>(clearFrom), static_cast<uint32_t>(sector - clearFrom));
  };
  for (uint64_t sector = first; sector < end;) {
    const uint64_t unit = sector / m_unitSectors;
    const uint64_t next = std::min(end, (unit + 1) * m_unitSectors);
    if (marked(unit)) {
      clearTo(sector);
      clearFrom = next;
    }
    sector = next;
  }
  clearTo(end);
}
