/*
 * Turns each run of sectors into stored findings the first time it is seen. sectorsRead asks
 * m_read which parts are new, passes those to recordHits and m_packetUnits, then marks the run as
 * read. The two queries answer only from what has been stored, so they must follow the reads they
 * depend on.
 */
#include "controller/CardScanRecord.h"

#include <algorithm>

#include "controller/FileFormatRescue.h"

namespace {

// upper_bound passes the value first and lower_bound passes it second, hence two comparators.
bool sectorBefore(uint64_t lba, const CarvingHit& hit) { return lba < hit.lba; }
bool hitBefore(const CarvingHit& hit, uint64_t lba) { return hit.lba < lba; }

}  // namespace

CardScanRecord::CardScanRecord(Plugins plugins, uint64_t sectors, uint32_t bytesPerSector)
    : m_plugins(std::move(plugins)), m_bytesPerSector(bytesPerSector), m_packetUnits(sectors, bytesPerSector) {}

// Order counts because a hit stores its plug-in as an index into the list.
bool CardScanRecord::isFor(const Plugins& plugins, uint32_t bytesPerSector) const {
  return plugins == m_plugins && bytesPerSector == m_bytesPerSector;
}

void CardScanRecord::sectorsRead(uint64_t first, uint32_t count, uint32_t bytesPerSector, const unsigned char* bytes) {
  if (bytesPerSector != m_bytesPerSector) return;
  // With sectors 100 to 149 already read, a run of 80 from 90 leaves 90 to 99 and 150 to 169; the
  // second part's bytes start 60 sectors into the buffer.
  for (const SectorSpan& part : m_read.missing(first, count)) {
    const unsigned char* partBytes = bytes + (part.first - first) * bytesPerSector;
    const auto sectors = static_cast<uint32_t>(part.end - part.first);
    recordHits(part.first, sectors, partBytes);
    m_packetUnits.note(part.first, sectors, partBytes);
  }
  // Marked last: done earlier, missing() would return nothing and the run's findings would be
  // lost.
  m_read.add(first, count);
}

// The first plug-in whose check accepts a sector takes it.
void CardScanRecord::recordHits(uint64_t first, uint32_t count, const unsigned char* bytes) {
  std::vector<CarvingHit> found;
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char* sector = bytes + static_cast<size_t>(i) * m_bytesPerSector;
    for (uint32_t plugin = 0; plugin < m_plugins.size(); ++plugin) {
      if (m_plugins[plugin]->instance->checkFileFormat(sector, m_bytesPerSector) == 1) {
        found.push_back({plugin, first + i});
        break;
      }
    }
  }
  // A new part holds no earlier hits and found is ascending, so one insertion keeps m_hits sorted
  // for the binary searches.
  m_hits.insert(std::upper_bound(m_hits.begin(), m_hits.end(), first, sectorBefore), found.begin(), found.end());
}

void CardScanRecord::appendHits(uint64_t first, uint64_t count, std::vector<CarvingHit>& hits) const {
  const auto from = std::lower_bound(m_hits.begin(), m_hits.end(), first, hitBefore);
  // The end is exclusive: with hits at 5, 9 and 12, three sectors from 9 yield only 9.
  const auto to = std::lower_bound(from, m_hits.end(), first + count, hitBefore);
  hits.insert(hits.end(), from, to);
}

void CardScanRecord::withdrawPacketFreeSectors(CSpaceBitmap& candidates, uint32_t salvageBytesPerSector) const {
  if (salvageBytesPerSector != m_bytesPerSector) return;
  for (const SectorSpan& span : m_read.spans())
    m_packetUnits.withdrawFrom(candidates, span.first, span.end - span.first);
}
