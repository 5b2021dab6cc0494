/*
 * Checks every value against the field's fixed width before storing it, so a refused value leaves
 * the old content unchanged.
 */
#include "avchd/Bslbf.h"

#include <algorithm>

#include "avchd/DatabaseErrors.h"
#include "common/QzException.h"

BslbfBits::BslbfBits(uint32_t bitWidth) : m_bitWidth(bitWidth), m_byteCount((bitWidth + 7) / 8) {}

void BslbfBits::set(uint8_t value) {
  if (m_bitWidth > 8) QZ_THROW(kErrorFieldValue, 70);
  if (m_bitWidth < 8 && (value >> m_bitWidth) != 0) QZ_THROW(kErrorFieldValue, 76);
  m_bytes[0] = value;
}

void BslbfBits::set(const std::vector<uint8_t>& bytes) {
  if (bytes.size() != m_byteCount) QZ_THROW(kErrorFieldValue, 88);
  // Bits used in the first byte: a 12-bit field has 2 bytes and 12 - 8 = 4 top bits, so that byte
  // must be below 16.
  const uint32_t topBits = m_bitWidth - 8 * (m_byteCount - 1);
  if (topBits < 8 && (bytes[0] >> topBits) != 0) QZ_THROW(kErrorFieldValue, 96);
  std::copy(bytes.begin(), bytes.end(), m_bytes.begin());
}

uint8_t BslbfBits::getByte() const {
  if (m_byteCount != 1) QZ_THROW(kErrorFieldRead, 155);
  return m_bytes[0];
}

BslbfBits& BslbfBits::operator=(const BslbfBits& other) {
  if (this == &other) return *this;
  // Assignment copies content only; the width is fixed at construction.
  if (other.m_bitWidth != m_bitWidth) QZ_THROW(kErrorFieldValue, 128);
  m_bytes = other.m_bytes;
  return *this;
}
