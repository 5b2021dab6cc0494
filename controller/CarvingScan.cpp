/*
 * Reads the card piece by piece, either from sector 0 on or only in the clusters not flagged in
 * the skip map, and collects the hits found there. Both entry points feed scanRun, which has
 * readUnread fetch the parts of a piece that the scan record still lacks and then asks the record
 * for the hits of the whole piece. The steps share m_buffer and m_bytesPerSector, so one object
 * can run only one scan at a time. A false result means cancel; read errors other than defective
 * sectors leave as exceptions.
 */
#include "controller/CarvingScan.h"

#include <algorithm>
#include <cstring>

#include "common/QzException.h"
#include "common/QzSectorAccessInterface.h"
#include "common/QzSectorStream.h"
#include "controller/SkipClusterMap.h"
#include "fatrescue/FATTableInfo.h"

namespace {

constexpr int kScanProgressEnd = 50;

uint32_t unitSectors(uint32_t bytesPerSector) {
  return std::max<uint32_t>(1, CarvingScan::kUnitBytes / bytesPerSector);
}

}  // namespace

CarvingScan::CarvingScan(const QzSectorStream& stream, CardScanRecord& record, const std::atomic<int>& cancel,
                         std::atomic<int>& progress)
    : m_stream(stream), m_record(record), m_cancel(cancel), m_progress(progress) {}

bool CarvingScan::scanSectors(uint64_t last, uint32_t bytesPerSector, std::vector<CarvingHit>& hits) {
  m_bytesPerSector = bytesPerSector;
  return scanRun(0, last, unitSectors(bytesPerSector), last, hits);
}

bool CarvingScan::scanClusters(const FATTableInfo& table, const SkipClusterMap& skip, uint64_t last,
                               uint32_t bytesPerSector, std::vector<CarvingHit>& hits) {
  m_bytesPerSector = bytesPerSector;
  const uint32_t sectorsPerCluster = table.getSectorPerCluster();
  // A card too small to hold a whole cluster before its last sector has none to scan.
  if (sectorsPerCluster == 0 || last < sectorsPerCluster || table.getFATNumberOfIndex() == 0) return true;
  // Clusters beyond the table are flagged all the same; bounding by it keeps the numbers in range.
  const uint32_t lastCluster =
      std::min(table.convertLBAToCluster(last - sectorsPerCluster), table.getFATNumberOfIndex() - 1);
  const uint64_t clusterBytes = uint64_t{sectorsPerCluster} * bytesPerSector;
  // Below 1 MiB, so that the device takes each piece in one transfer.
  const uint64_t pieceClusters = std::max<uint64_t>(1, (kLargestReadBytes - 1) / clusterBytes);
  const uint32_t end = lastCluster + 1;
  // FAT cluster numbers start at 2, and end is exclusive. Each turn takes one whole free run: with
  // 10 and 11 flagged and end at 20, the runs are 2 to 9 and 12 to 19.
  for (uint32_t cluster = skip.nextFree(2, end); cluster < end; cluster = skip.nextFree(cluster, end)) {
    if (cancelled()) return false;
    const uint64_t first = table.convertClusterToLBA(cluster);
    // Reported before the read as well, so that a jump over flagged clusters shows at once.
    reportProgress(first, last);
    const uint32_t runEnd = skip.nextSkipped(cluster, end);
    if (!scanRun(first, uint64_t{runEnd - cluster} * sectorsPerCluster, pieceClusters * sectorsPerCluster, last, hits))
      return false;
    cluster = runEnd;
  }
  return true;
}

bool CarvingScan::scanRun(uint64_t first, uint64_t sectors, uint64_t pieceSectors, uint64_t last,
                          std::vector<CarvingHit>& hits) {
  // Grows but never shrinks; readPiece relies on it to hold a full piece.
  m_buffer.resize(std::max<uint64_t>(m_buffer.size(), pieceSectors * m_bytesPerSector));
  for (uint64_t done = 0; done < sectors;) {
    if (cancelled()) return false;
    const auto count = static_cast<uint32_t>(std::min(pieceSectors, sectors - done));
    readUnread(first + done, count);
    // Asked again because the read may take long; a cancelled piece adds no hits.
    if (cancelled()) return false;
    // Covers the sectors read in an earlier pass too, so it must follow readUnread, which
    // completes the record for this piece.
    m_record.appendHits(first + done, count, hits);
    done += count;
    reportProgress(first + done, last);
  }
  return true;
}

void CarvingScan::readUnread(uint64_t first, uint32_t sectors) {
  for (const SectorSpan& part : m_record.unreadParts(first, sectors)) {
    const auto count = static_cast<uint32_t>(part.end - part.first);
    readPiece(part.first, count);
    // Each part is read to the start of the buffer, so the record has to take it before the next
    // part overwrites it.
    m_record.sectorsRead(part.first, count, m_bytesPerSector, m_buffer.data());
  }
}

void CarvingScan::readPiece(uint64_t lba, uint32_t sectors) {
  const uint32_t length = sectors * m_bytesPerSector;
  uint32_t got = 0;
  // A piece of up to one unit is read with the last argument true at once. A larger one is first
  // tried as a single transfer with false, and only a defective sector sends it through the slower
  // unit-by-unit read.
  if (sectors <= unitSectors(m_bytesPerSector)) {
    got = m_stream.ReadSector(m_buffer.data(), length, lba, sectors, true);
  } else {
    try {
      got = m_stream.ReadSector(m_buffer.data(), length, lba, sectors, false);
    } catch (const QzIOException& error) {
      if (!isDefectiveSectorCode(error.getErrorCode())) throw;
      readRetryingDefects(lba, sectors);
      return;
    }
  }
  // Sectors the card cannot give (past its end) are zeros, not what the buffer held before.
  if (got < length) std::memset(m_buffer.data() + got, 0, length - got);
}

void CarvingScan::readRetryingDefects(uint64_t lba, uint32_t sectors) {
  const uint32_t unit = unitSectors(m_bytesPerSector);
  // Starts again at the piece's first sector, since the failed transfer's data is not used. With a
  // unit of 8, 20 sectors are read as 8, 8 and 4.
  for (uint32_t done = 0; done < sectors; done += unit) {
    const uint32_t count = std::min(unit, sectors - done);
    unsigned char* piece = m_buffer.data() + static_cast<size_t>(done) * m_bytesPerSector;
    const uint32_t length = count * m_bytesPerSector;
    const uint32_t got = m_stream.ReadSector(piece, length, lba + done, count, true);
    if (got < length) std::memset(piece + got, 0, length - got);
  }
}

void CarvingScan::reportProgress(uint64_t reached, uint64_t last) {
  // Avoids a division by zero and leaves the progress as it was.
  if (last == 0) return;
  // Capped because reached may pass last. Reaching sector 500 of 1000 gives 0.5 and so a progress
  // of 25.
  const double share = std::min(1.0, static_cast<double>(reached) / static_cast<double>(last));
  m_progress = static_cast<int>(kScanProgressEnd * share);
}
