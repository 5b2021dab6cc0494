#pragma once
// What the first read of each sector of the card found, kept through a rescue so that no later scan
// reads the sector again for what it looks for there: the sectors read, the carving hits among them
// (a sector whose format check some plug-in accepts, with the first such plug-in in list order) and
// the units where a stream fragment may begin or go on. The file-system analysis fills it while it
// reads the data area; the carving scan takes its hits from it and reads, and adds, only what it
// lacks; the stream salvage then leaves out the sectors read in which no fragment can begin or go on.
//
// One thread at a time uses it: the analysis, the carving and the start of the salvage follow each
// other on their workers.
#include <cstdint>
#include <memory>
#include <vector>

#include "avchd/PacketUnitMap.h"
#include "common/SectorRunObserver.h"
#include "controller/SectorRunSet.h"

class CSpaceBitmap;
struct ZARN_FILE_FORMAT_CONTROL;

struct CarvingHit {
  uint32_t pluginIndex;
  uint64_t lba;
  bool operator==(const CarvingHit&) const = default;
};

class CardScanRecord final : public SectorRunObserver {
 public:
  // The plug-ins are kept loaded as long as the record: a worker left running may still ask them.
  using Plugins = std::vector<std::shared_ptr<ZARN_FILE_FORMAT_CONTROL>>;

  CardScanRecord(Plugins plugins, uint64_t sectors, uint32_t bytesPerSector);

  // Its hits are those of these plug-ins, in this order, on sectors of this size.
  bool isFor(const Plugins& plugins, uint32_t bytesPerSector) const;

  // Sectors read already, and runs of another sector size, are passed over.
  void sectorsRead(uint64_t first, uint32_t count, uint32_t bytesPerSector, const unsigned char* bytes) override;
  std::vector<SectorSpan> unreadParts(uint64_t first, uint64_t count) const { return m_read.missing(first, count); }
  // The hits among the count sectors from first on, in order, appended.
  void appendHits(uint64_t first, uint64_t count, std::vector<CarvingHit>& hits) const;
  // Clears in the stream salvage's candidates the sectors read in which no fragment can begin or go
  // on; nothing when the salvage reads sectors of another size.
  void withdrawPacketFreeSectors(CSpaceBitmap& candidates, uint32_t salvageBytesPerSector) const;

 private:
  void recordHits(uint64_t first, uint32_t count, const unsigned char* bytes);

  Plugins m_plugins;
  uint32_t m_bytesPerSector;
  SectorRunSet m_read;
  std::vector<CarvingHit> m_hits;  // in ascending sector order
  PacketUnitMap m_packetUnits;
};
