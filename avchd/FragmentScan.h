#pragma once
// The walk over the candidate sectors of a card in units of 2048 bytes: finds where a run of source
// packets begins and follows it over the units after it as one fragment.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "avchd/AvcFragment.h"
#include "avchd/MdpmCollector.h"
#include "avchd/PesAccounting.h"
#include "avchd/SectorCache.h"

class CSpaceBitmap;
class QzSectorStream;
class ScanProgress;

class FragmentScan {
 public:
  FragmentScan(const CSpaceBitmap& candidates, const QzSectorStream& stream, uint32_t bytesPerSector,
               const std::atomic<int>& cancel, ScanProgress& progress);

  // The first fragment that begins at a candidate sector at or after sector, which becomes its
  // first sector; null when no candidate is left or the scan is cancelled.
  std::unique_ptr<AVC_FRAGMENT> findFragmentStart(uint64_t& sector);
  // Runs the fragment on over the units from sector on; answers the sector of its last unit.
  uint64_t extendFragment(AVC_FRAGMENT& fragment, uint64_t sector);

  // False only when no fragment can begin or go on at the sector, whatever the sectors after it
  // hold: no valid packet stands at any offset at which the walk looks for one.
  static bool mayBeginOrContinueAt(const uint8_t* sector, uint32_t bytes);

 private:
  struct Unit {
    uint64_t sector;
    uint32_t bytes;
    const uint8_t* data;
  };

  bool readUnit(uint64_t& sector, Unit& unit);
  Unit unitFrom(SectorCache& cache, uint64_t sector);
  std::unique_ptr<AVC_FRAGMENT> startAt(const Unit& unit, uint32_t offset, E_AVC_PACKET_CLASS cls);
  // Records the whole packets after the first one into record and keeps the bytes after them as its
  // tail; answers how many there were, none when one of them does not continue the record.
  std::optional<uint32_t> recordFollowingPackets(AVC_FRAGMENT& record, const Unit& unit, uint32_t offset, bool countPes);
  bool accepts(const AVC_FRAGMENT& fragment, const AVC_FRAGMENT& sub) const;
  void takeUnit(AVC_FRAGMENT& fragment, AVC_FRAGMENT& sub, const Unit& unit);
  bool cancelled() const { return m_cancel.load(std::memory_order_relaxed) != 0; }

  const CSpaceBitmap& m_candidates;
  uint32_t m_bytesPerSector;
  uint32_t m_unitSectors;
  const std::atomic<int>& m_cancel;
  ScanProgress& m_progress;
  SectorCache m_startCache;
  SectorCache m_extensionCache;
  PesAccounting m_pes;
  MdpmCollector m_mdpm;
};
