#pragma once
// The carving scan: offers each sector that may hold lost files, in order, to the plug-ins in list
// order; the first plug-in that accepts a sector takes it as a hit. Without a file system the card
// is scanned in 64 KiB units; with one, every run of free clusters in pieces of up to 1 MiB. What
// an earlier scan of the rescue has read, and its hits, the scan takes from the record of the
// rescue's reads; it reads only the rest, and adds it to the record. A piece that fails on a
// defective sector is read again in 64 KiB units with the defect retry, so that unreadable sectors
// arrive as zeros.
#include <atomic>
#include <cstdint>
#include <vector>

#include "controller/CardScanRecord.h"

class FATTableInfo;
class QzSectorStream;
class SkipClusterMap;

class CarvingScan {
 public:
  static constexpr uint32_t kUnitBytes = 0x10000;
  static constexpr uint32_t kLargestReadBytes = 0x100000;

  CarvingScan(const QzSectorStream& stream, CardScanRecord& record, const std::atomic<int>& cancel,
              std::atomic<int>& progress);

  // Sectors 0 to last - 1. False when cancel was set; the hits found so far are kept.
  bool scanSectors(uint64_t last, uint32_t bytesPerSector, std::vector<CarvingHit>& hits);
  // The clusters from 2 to the last one that ends before the last sector, except flagged ones.
  bool scanClusters(const FATTableInfo& table, const SkipClusterMap& skip, uint64_t last, uint32_t bytesPerSector,
                    std::vector<CarvingHit>& hits);

 private:
  bool scanRun(uint64_t first, uint64_t sectors, uint64_t pieceSectors, uint64_t last, std::vector<CarvingHit>& hits);
  void readUnread(uint64_t first, uint32_t sectors);
  void readPiece(uint64_t lba, uint32_t sectors);
  void readRetryingDefects(uint64_t lba, uint32_t sectors);
  bool cancelled() const { return m_cancel.load() != 0; }
  void reportProgress(uint64_t reached, uint64_t last);

  const QzSectorStream& m_stream;
  CardScanRecord& m_record;
  const std::atomic<int>& m_cancel;
  std::atomic<int>& m_progress;
  uint32_t m_bytesPerSector = 0;
  std::vector<unsigned char> m_buffer;
};
