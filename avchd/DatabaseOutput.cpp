/*
 * Packs fields into a growing byte buffer that is addressed by bit. The field writers and append
 * all end in writeBits, which copies the low bits of a big-endian source to a bit position;
 * skipBits only moves the end forward. m_bitLength is where the next field goes, and m_bytes
 * covers it rounded up to whole bytes. beginLength reserves a length field and remembers it on a
 * stack, and endLength goes back to fill in the innermost one, so the calls must pair up before
 * getBytes is called.
 */
#include "avchd/DatabaseOutput.h"

#include <cstring>

std::array<uint8_t, 4> bigEndian32(uint32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value)};
}

std::array<uint8_t, 8> bigEndian64(uint64_t value) {
  std::array<uint8_t, 8> bytes{};
  for (int i = 7; i >= 0; --i, value >>= 8) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(value);
  return bytes;
}

void DatabaseOutput::growTo(uint64_t bitEnd) {
  const uint64_t bytes = (bitEnd + 7) / 8;
  if (m_bytes.size() < bytes) m_bytes.resize(bytes, 0);
}

void DatabaseOutput::writeBits(uint32_t n, uint32_t position, const uint8_t* source, size_t sourceSize) {
  if (n == 0) return;
  growTo(uint64_t{position} + n);
  // Filling in an earlier length field ends before m_bitLength and must not move the append
  // position.
  if (position + n > m_bitLength) m_bitLength = position + n;
  // Bit i of the field (0 = its most significant) is bit i of the source's last n bits.
  const uint64_t sourceBits = uint64_t{sourceSize} * 8;
  // Whole bytes are copied from the source's end: 24 bits of a 4-byte source start at its byte 1.
  // A source shorter than the field must take the loop, as the subtraction would wrap.
  if (position % 8 == 0 && n % 8 == 0 && sourceBits >= n) {
    std::memcpy(&m_bytes[position / 8], source + (sourceBits - n) / 8, n / 8);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const uint64_t fromEnd = n - 1 - i;  // the bit's place counted from the source's last bit
    bool bit = false;
    // Places beyond the source become leading zeros: a 12-bit field from one byte starts with four
    // 0 bits.
    if (fromEnd < sourceBits) {
      const uint64_t sourceBit = sourceBits - 1 - fromEnd;
      bit = (source[sourceBit / 8] >> (7 - sourceBit % 8)) & 1;
    }
    const uint32_t target = position + i;
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (target % 8));
    if (bit)
      m_bytes[target / 8] |= mask;
    else
      m_bytes[target / 8] &= static_cast<uint8_t>(~mask);
  }
}

void DatabaseOutput::writeUInt(uint32_t bitWidth, uint32_t value) {
  const auto bytes = bigEndian32(value);
  writeBits(bitWidth, m_bitLength, bytes.data(), bytes.size());
}

void DatabaseOutput::write(const BslbfBits& field) {
  writeBits(field.bitWidth(), m_bitLength, field.bytes(), field.byteCount());
}

void DatabaseOutput::writeChars(const BslbfCharField& field) {
  writeBits(field.length() * 8, m_bitLength, reinterpret_cast<const uint8_t*>(field.chars()), field.length());
}

void DatabaseOutput::append(const std::vector<uint8_t>& bytes) {
  writeBits(static_cast<uint32_t>(bytes.size() * 8), m_bitLength, bytes.data(), bytes.size());
}

void DatabaseOutput::skipBits(uint32_t n) {
  // No bits are cleared here because growTo fills new bytes with 0.
  growTo(uint64_t{m_bitLength} + n);
  m_bitLength += n;
}

void DatabaseOutput::beginLength(uint32_t width) {
  m_openLengths.emplace_back(m_bitLength, width);
  skipBits(width);
}

void DatabaseOutput::endLength() {
  if (m_openLengths.empty()) QZ_THROW(kErrorNoOpenLength, 145);
  const auto [startBit, width] = m_openLengths.back();
  // The count leaves out the length field itself: with a 32-bit field opened at bit 32 and the end
  // now at bit 144, 80 bits remain and 10 is written.
  const uint32_t sectionBits = m_bitLength - startBit - width;
  if (sectionBits % 8 != 0) QZ_THROW(kErrorLengthNotBytes, 152);
  m_openLengths.pop_back();
  const auto count = bigEndian64(sectionBits / 8);
  writeBits(width, startBit, count.data(), count.size());
}
