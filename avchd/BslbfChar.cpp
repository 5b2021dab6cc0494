/*
 * Stores text in a field of fixed length, padded with zero bytes; text that is too long is
 * refused, not cut.
 */
#include "avchd/BslbfChar.h"

#include <algorithm>
#include <cstring>

#include "avchd/DatabaseErrors.h"
#include "common/QzException.h"

void BslbfCharField::set(const char* text) {
  const size_t textLength = text ? std::strlen(text) : 0;
  // Text of exactly the field's length is accepted and leaves no terminating zero.
  if (textLength > m_length) QZ_THROW(kErrorFieldValue, 49);
  // Clears what a longer former text would leave behind.
  std::fill(m_chars.begin(), m_chars.end(), '\0');
  if (textLength) std::memcpy(m_chars.data(), text, textLength);
}

BslbfCharField& BslbfCharField::operator=(const BslbfCharField& other) {
  if (this == &other) return *this;
  if (other.m_length != m_length) QZ_THROW(kErrorFieldValue, 66);
  m_chars = other.m_chars;
  return *this;
}
