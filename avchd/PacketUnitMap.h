#pragma once
// One bit for each unit of 6144 bytes (32 source packets) of a card, set where a sector that a scan
// of the card has read may begin or continue a fragment of the stream salvage. The sectors read
// whose unit stays clear can then leave the salvage's candidate bitmap, so that it does not read
// them again: the scan would find nothing there. A card of 128 GiB takes under 3 MiB.
#include <cstdint>
#include <vector>

class CSpaceBitmap;

class PacketUnitMap {
 public:
  static constexpr uint32_t kMapUnitBytes = 6144;

  // A sector size that does not divide the unit gives a map of no units, which withdraws nothing.
  PacketUnitMap(uint64_t sectors, uint32_t bytesPerSector);

  uint32_t bytesPerSector() const { return m_bytesPerSector; }
  // The sectors from first on, as a scan read them.
  void note(uint64_t first, uint32_t count, const uint8_t* bytes);
  // Clears in the bitmap those of the count sectors from first on, all of them noted, whose unit
  // holds no sector where a fragment may begin or go on.
  void withdrawFrom(CSpaceBitmap& candidates, uint64_t first, uint64_t count) const;

 private:
  bool marked(uint64_t unit) const { return (m_marks[unit / 64] >> (unit % 64) & 1) != 0; }
  void mark(uint64_t unit) { m_marks[unit / 64] |= uint64_t{1} << (unit % 64); }

  uint32_t m_bytesPerSector;
  uint32_t m_unitSectors;
  uint64_t m_units;
  std::vector<uint64_t> m_marks;
};
