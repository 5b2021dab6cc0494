/*
 * Decodes a little-endian integer, giving 0 for a field outside the bytes.
 */
#include "fatrescue/exfat/ExFATEntryTypes.h"

namespace exfat {

uint64_t readLittleEndian(const std::vector<uint8_t>& bytes, size_t offset, size_t width) {
  if (offset > bytes.size() || bytes.size() - offset < width) return 0;
  uint64_t value = 0;
  // Starts at the highest byte: 34 12 becomes 0x12, then 0x1234.
  for (size_t i = width; i-- > 0;) value = value << 8 | bytes[offset + i];
  return value;
}

}  // namespace exfat
