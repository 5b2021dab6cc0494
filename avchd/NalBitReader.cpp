/*
 * Implements the bit reads on top of readBit, which holds the bounds check, and splits SEI
 * messages bytewise. Results are valid only when a call returns true; a failed one may have moved
 * the position or changed its output.
 */
#include "avchd/NalBitReader.h"

namespace avchd {

// Bit 10, for example, is in byte 1 and is shifted down by 5.
bool NalBitReader::readBit(uint32_t& bit) {
  if (m_bit >= uint64_t{m_size} * 8) return false;
  bit = (m_bytes[m_bit / 8] >> (7 - m_bit % 8)) & 1;
  ++m_bit;
  return true;
}

bool NalBitReader::readBits(uint32_t count, uint64_t& value) {
  value = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t bit = 0;
    if (!readBit(bit)) return false;
    value = (value << 1) | bit;
  }
  return true;
}

bool NalBitReader::skipBits(uint64_t count) {
  // Comparing with the bits left avoids a sum that could wrap. It relies on m_bit never lying past
  // the end.
  if (count > uint64_t{m_size} * 8 - m_bit) {
    m_bit = uint64_t{m_size} * 8;
    return false;
  }
  m_bit += count;
  return true;
}

bool NalBitReader::readUe(uint64_t& value) {
  uint32_t leadingZeros = 0;
  uint32_t bit = 0;
  for (;;) {
    if (!readBit(bit)) return false;
    if (bit) break;
    if (++leadingZeros >= 64) return false;
  }
  uint64_t suffix = 0;
  if (!readBits(leadingZeros, suffix)) return false;
  // The code 00101 has two leading zeros and the suffix 01, so it gives 3 + 1 = 4.
  value = ((uint64_t{1} << leadingZeros) - 1) + suffix;
  return true;
}

bool NalBitReader::readSe(int64_t& value) {
  uint64_t k = 0;
  if (!readUe(k)) return false;
  // Codes 1, 2, 3, 4 map to 1, -1, 2, -2.
  value = (k & 1) ? static_cast<int64_t>((k + 1) / 2) : -static_cast<int64_t>(k / 2);
  return true;
}

namespace {

// An SEI count (type or size): every 0xFF byte adds 255, the next byte ends it.
bool readSeiNumber(const uint8_t* bytes, size_t size, size_t& position, uint64_t& value) {
  // FF FF 05 gives 255 + 255 + 5 = 515.
  value = 0;
  while (position < size && bytes[position] == 0xFF) {
    value += 255;
    ++position;
  }
  if (position >= size) return false;
  value += bytes[position++];
  return true;
}

}  // namespace

bool readSeiMessageHead(const uint8_t* bytes, size_t size, SeiMessageHead& head) {
  size_t position = 0;
  uint64_t payloadSize = 0;
  if (!readSeiNumber(bytes, size, position, head.payloadType)) return false;
  if (!readSeiNumber(bytes, size, position, payloadSize)) return false;
  head.payloadOffset = position;
  head.payloadSize = static_cast<size_t>(payloadSize < size - position ? payloadSize : size - position);
  return true;
}

}  // namespace avchd
