/*
 * Builds a TIFF image in one growing byte buffer that starts as an 8-byte header. Blocks and IFDs
 * are appended and answer their offsets, which the caller then stores in entries, in next pointers
 * or in the header. The entry makers leave the buffer alone and only encode values in their
 * builder's byte order, so numeric entries belong in a builder of the same order. An IFD becomes
 * reachable only once the header or another IFD points to it.
 */
#include "tests/plugins/tiff/TiffBuilder.h"

#include <algorithm>

namespace tifftest {

TiffBuilder::TiffBuilder(bool bigEndian) : m_bigEndian(bigEndian) {
  m_bytes = bigEndian ? std::vector<uint8_t>{'M', 'M', 0, 42} : std::vector<uint8_t>{'I', 'I', 42, 0};
  // Bytes 4 to 7 hold the first IFD's offset and stay 0 until setFirstIfd.
  m_bytes.resize(8, 0);
}

std::vector<uint8_t> TiffBuilder::encode16(uint16_t value) const {
  const auto hi = static_cast<uint8_t>(value >> 8), lo = static_cast<uint8_t>(value);
  return m_bigEndian ? std::vector<uint8_t>{hi, lo} : std::vector<uint8_t>{lo, hi};
}

std::vector<uint8_t> TiffBuilder::encode32(uint32_t value) const {
  std::vector<uint8_t> bytes(4);
  // i counts from the lowest byte, so 0x01020304 becomes 04 03 02 01, or 01 02 03 04 when
  // big-endian.
  for (int i = 0; i < 4; ++i) bytes[m_bigEndian ? 3 - i : i] = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

void TiffBuilder::putBytes(uint32_t offset, const std::vector<uint8_t>& block) {
  // Writing past the end grows the buffer and zeroes the gap; writing inside it overwrites in
  // place.
  if (m_bytes.size() < offset + block.size()) m_bytes.resize(offset + block.size(), 0);
  std::copy(block.begin(), block.end(), m_bytes.begin() + offset);
}

void TiffBuilder::put16(uint32_t offset, uint16_t value) { putBytes(offset, encode16(value)); }
void TiffBuilder::put32(uint32_t offset, uint32_t value) { putBytes(offset, encode32(value)); }

void TiffBuilder::padTo(uint32_t size, uint8_t value) {
  if (m_bytes.size() < size) m_bytes.resize(size, value);
}

uint32_t TiffBuilder::append(const std::vector<uint8_t>& block) {
  // The padding comes before the offset is taken: with 9 bytes in the buffer, the block starts at
  // 10.
  if (m_bytes.size() % 2) m_bytes.push_back(0);
  const uint32_t offset = size();
  m_bytes.insert(m_bytes.end(), block.begin(), block.end());
  return offset;
}

uint32_t TiffBuilder::appendFill(uint32_t length, uint8_t value) { return append(std::vector<uint8_t>(length, value)); }

uint32_t TiffBuilder::appendIfd(const std::vector<TiffEntry>& entries, uint32_t next) {
  if (m_bytes.size() % 2) m_bytes.push_back(0);
  const uint32_t offset = size();
  const uint32_t tableSize = 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
  // The whole table is reserved before any entry is written, because append puts long values at
  // the end of the buffer. Three entries at offset 8 take 2 + 36 + 4 = 42 bytes, so the first long
  // value lands at 50.
  m_bytes.resize(offset + tableSize, 0);
  put16(offset, static_cast<uint16_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    const TiffEntry& entry = entries[i];
    const auto at = static_cast<uint32_t>(offset + 2 + 12 * i);
    put16(at, entry.tag);
    put16(at + 2, entry.type);
    put32(at + 4, entry.count);
    // A set valueField wins over the encoded value, which lets an entry lie about its contents.
    if (entry.valueField) {
      put32(at + 8, *entry.valueField);
    } else if (entry.value.size() <= 4) {
      // Short values sit at the front of the field in either byte order; the bytes left over stay
      // 0.
      putBytes(at + 8, entry.value);
    } else {
      put32(at + 8, append(entry.value));
    }
  }
  // The next pointer closes the table, ahead of any long values; 0 ends the list.
  put32(offset + tableSize - 4, next);
  return offset;
}

void TiffBuilder::setNextIfd(uint32_t ifdOffset, uint32_t next) {
  // The count is read back from the table, so ifdOffset must be that of an IFD already appended.
  const uint32_t count = m_bigEndian ? m_bytes[ifdOffset] << 8 | m_bytes[ifdOffset + 1]
                                     : m_bytes[ifdOffset + 1] << 8 | m_bytes[ifdOffset];
  put32(ifdOffset + 2 + 12 * count, next);
}

TiffEntry TiffBuilder::numbers(uint16_t tag, uint16_t type, const std::vector<uint32_t>& values) const {
  TiffEntry entry{tag, type, static_cast<uint32_t>(values.size()), {}, std::nullopt};
  for (uint32_t v : values) {
    // SHORT keeps the low 16 bits; any other type is written as 4 bytes.
    const auto bytes = type == SHORT ? encode16(static_cast<uint16_t>(v)) : encode32(v);
    entry.value.insert(entry.value.end(), bytes.begin(), bytes.end());
  }
  return entry;
}

TiffEntry TiffBuilder::shorts(uint16_t tag, const std::vector<uint16_t>& values) const {
  return numbers(tag, SHORT, {values.begin(), values.end()});
}

TiffEntry TiffBuilder::longs(uint16_t tag, const std::vector<uint32_t>& values) const { return numbers(tag, LONG, values); }

TiffEntry TiffBuilder::ascii(uint16_t tag, const std::string& text) const {
  // The count includes the NUL, so "Canon" has count 6 and goes behind the table, while three
  // letters still fit the field.
  TiffEntry entry{tag, ASCII, static_cast<uint32_t>(text.size() + 1), {text.begin(), text.end()}, std::nullopt};
  entry.value.push_back(0);
  return entry;
}

TiffEntry TiffBuilder::bytes(uint16_t tag, uint16_t type, const std::vector<uint8_t>& values) const {
  return TiffEntry{tag, type, static_cast<uint32_t>(values.size()), values, std::nullopt};
}

TiffEntry TiffBuilder::rationals(uint16_t tag, const std::vector<std::pair<uint32_t, uint32_t>>& values) const {
  // The count is of pairs, at 8 bytes each, so the values go behind the table.
  TiffEntry entry{tag, RATIONAL, static_cast<uint32_t>(values.size()), {}, std::nullopt};
  for (const auto& [numerator, denominator] : values) {
    for (uint32_t part : {numerator, denominator}) {
      const auto bytes = encode32(part);
      entry.value.insert(entry.value.end(), bytes.begin(), bytes.end());
    }
  }
  return entry;
}

TiffEntry TiffBuilder::raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t valueField) const {
  return TiffEntry{tag, type, count, {}, valueField};
}

}  // namespace tifftest
