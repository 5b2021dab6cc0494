#pragma once
// One bit per sector of the card: set while the sector is still a candidate for stream salvage,
// clear once something is known to hold it. Sector numbers are 32-bit; a card of more sectors is
// covered up to sector 2^32 - 2, and the sectors beyond are never candidates.
#include <cstdint>
#include <memory>

class CSpaceBitmap {
 public:
  static constexpr uint32_t kNotFound = 0xFFFFFFFF;
  static constexpr uint32_t kMaxSectors = 0xFFFFFFFF;

  CSpaceBitmap();
  // All sectors set; an allocation that fails leaves the bitmap empty.
  explicit CSpaceBitmap(uint64_t sectorCount);
  ~CSpaceBitmap();
  CSpaceBitmap(const CSpaceBitmap&) = delete;
  CSpaceBitmap& operator=(const CSpaceBitmap&) = delete;

  bool BitOn(unsigned int first, unsigned int count);
  bool BitOff(unsigned int first, unsigned int count);
  // True when start lies inside the bitmap; found is then the first set bit at or after start, or
  // kNotFound when none follows.
  bool Search(unsigned int start, unsigned int* found) const;
  bool IsValid(unsigned int first, unsigned int count) const;

  uint32_t bitCount() const { return m_bitCount; }
  uint64_t byteCount() const { return m_byteCount; }
  bool isEmpty() const { return m_bitCount == 0; }
  // The bit of one sector; false outside the bitmap.
  bool test(uint64_t sector) const;
  // How many sectors from start on are set in a row, counting up to limit.
  uint32_t setRunLength(uint64_t start, uint32_t limit) const;

 private:
  bool BitSet(unsigned int first, unsigned int count, bool value);
  bool runInside(unsigned int first, unsigned int count) const;

  std::unique_ptr<uint8_t[]> m_bits;
  uint32_t m_bitCount = 0;
  uint64_t m_byteCount = 0;
};
