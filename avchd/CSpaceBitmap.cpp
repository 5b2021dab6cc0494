/*
 * Keeps one bit per sector in a byte array, with the lowest sector in the lowest bit, and sets,
 * clears, tests and searches runs of them. Range calls pass one shared bounds check and then work
 * on whole bytes where the run covers them, bit by bit at its ragged ends. An empty bitmap has a
 * bit count of 0, which makes the range calls and Search return false.
 */
#include "avchd/CSpaceBitmap.h"

#include <bit>
#include <cstring>
#include <new>

CSpaceBitmap::CSpaceBitmap() = default;

CSpaceBitmap::CSpaceBitmap(uint64_t sectorCount) {
  const uint32_t bits = sectorCount > kMaxSectors ? kMaxSectors : static_cast<uint32_t>(sectorCount);
  if (bits == 0) return;
  const uint64_t bytes = (static_cast<uint64_t>(bits) + 7) / 8;
  m_bits.reset(new (std::nothrow) uint8_t[bytes]);
  if (!m_bits) return;
  // Zeroing first keeps the spare bits of the last byte at 0: 10 sectors take two bytes, which
  // BitSet then turns into FF 03.
  std::memset(m_bits.get(), 0, bytes);
  // The counts are set only once the memory exists, and before BitSet, whose bounds check reads
  // m_bitCount.
  m_bitCount = bits;
  m_byteCount = bytes;
  BitSet(0, bits, true);
}

CSpaceBitmap::~CSpaceBitmap() = default;

bool CSpaceBitmap::BitOn(unsigned int first, unsigned int count) { return BitSet(first, count, true); }
bool CSpaceBitmap::BitOff(unsigned int first, unsigned int count) { return BitSet(first, count, false); }

bool CSpaceBitmap::runInside(unsigned int first, unsigned int count) const {
  // The sum is made in 64 bits, so a run near sector 2^32 cannot wrap round and pass.
  return m_bitCount != 0 && count != 0 && static_cast<uint64_t>(first) + count <= m_bitCount;
}

bool CSpaceBitmap::test(uint64_t sector) const {
  return sector < m_bitCount && (m_bits[sector >> 3] >> (sector & 7) & 1) != 0;
}

uint32_t CSpaceBitmap::setRunLength(uint64_t start, uint32_t limit) const {
  uint32_t run = 0;
  for (uint64_t sector = start; run < limit && test(sector);) {
    if ((sector & 7) == 0 && sector + 8 <= m_bitCount && m_bits[sector >> 3] == 0xFF) {
      run += 8;
      sector += 8;
    } else {
      ++run;
      ++sector;
    }
  }
  // The whole-byte step can overshoot: with limit 10 and 16 set bits, run reaches 16 and 10 is
  // returned.
  return run < limit ? run : limit;
}

bool CSpaceBitmap::BitSet(unsigned int first, unsigned int count, bool value) {
  if (!runInside(first, count)) return false;
  uint64_t byte = first >> 3;
  unsigned bit = first & 7;
  uint64_t left = count;
  while (left != 0) {
    if (bit != 0 || left < 8) {
      for (; bit < 8 && left != 0; ++bit, --left) {
        const uint8_t mask = static_cast<uint8_t>(1u << bit);
        m_bits[byte] = value ? (m_bits[byte] | mask) : (m_bits[byte] & ~mask);
      }
    } else {
      const uint64_t whole = left / 8;
      std::memset(&m_bits[byte], value ? 0xFF : 0x00, whole);
      // The shared increment below adds the last byte. For first 5 and count 20, three bits of
      // byte 0 are done singly, bytes 1 and 2 by memset, and one bit of byte 3 singly.
      byte += whole - 1;
      left -= whole * 8;
    }
    ++byte;
    bit = 0;
  }
  return true;
}

bool CSpaceBitmap::IsValid(unsigned int first, unsigned int count) const {
  if (!runInside(first, count)) return false;
  uint64_t sector = first;
  const uint64_t end = static_cast<uint64_t>(first) + count;
  while (sector < end) {
    if ((sector & 7) == 0 && end - sector >= 8) {
      if (m_bits[sector >> 3] != 0xFF) return false;
      sector += 8;
    } else {
      if (!test(sector)) return false;
      ++sector;
    }
  }
  return true;
}

bool CSpaceBitmap::Search(unsigned int start, unsigned int* found) const {
  if (m_bitCount == 0 || start >= m_bitCount || found == nullptr) return false;
  *found = kNotFound;
  uint64_t byte = start >> 3;
  // The first byte, from the start offset on.
  const uint8_t head = static_cast<uint8_t>(m_bits[byte] & (0xFFu << (start & 7)));
  if (head != 0) {
    const uint64_t sector = byte * 8 + static_cast<unsigned>(std::countr_zero(head));
    if (sector < m_bitCount) *found = static_cast<uint32_t>(sector);
    return true;
  }
  // Zero bytes are skipped a word at a time; the bits past bitCount are always 0.
  ++byte;
  while (byte < m_byteCount) {
    if (byte % 8 == 0 && m_byteCount - byte >= 8) {
      uint64_t word;
      std::memcpy(&word, &m_bits[byte], sizeof word);
      if (word == 0) {
        byte += 8;
        continue;
      }
    }
    if (m_bits[byte] != 0) {
      *found = static_cast<uint32_t>(byte * 8 + static_cast<unsigned>(std::countr_zero(m_bits[byte])));
      return true;
    }
    ++byte;
  }
  return true;
}
