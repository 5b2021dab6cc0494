/*
 * Builds a TIFF file in memory and writes it out in one go. Data and Ifd append to m_bytes and
 * return the offset where the piece starts; SetFirstIfd and SetNextIfd then patch links into bytes
 * already laid down, so IFDs can be joined in any order, even into a loop. Numbers inside the TIFF
 * structure pass through Put16 and Put32, which follow the byte order fixed at construction.
 */
#include "tests/app/preview/TiffWriter.h"

#include <fstream>

namespace {

constexpr uint32_t kHeaderSize = 16;  // the TIFF header and room for a CR2 signature

uint32_t TypeSize(uint16_t type) { return type == 3 ? 2 : type == 4 ? 4 : 1; }

}  // namespace

TiffWriter::TiffWriter(bool bigEndian) : m_bigEndian(bigEndian), m_bytes(kHeaderSize, 0) {
  m_bytes[0] = m_bytes[1] = bigEndian ? 'M' : 'I';
  Put16(2, 42);
}

void TiffWriter::MarkCr2() {
  m_bytes[8] = 'C';
  m_bytes[9] = 'R';
  m_bytes[10] = 2;
  m_bytes[11] = 0;
}

void TiffWriter::Put16(uint32_t at, uint32_t value) {
  m_bytes[at + (m_bigEndian ? 1 : 0)] = uint8_t(value);
  m_bytes[at + (m_bigEndian ? 0 : 1)] = uint8_t(value >> 8);
}

void TiffWriter::Put32(uint32_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) m_bytes[at + (m_bigEndian ? 3 - i : i)] = uint8_t(value >> (8 * i));
}

void TiffWriter::Append16(uint32_t value) {
  m_bytes.resize(m_bytes.size() + 2);
  Put16(Size() - 2, value);
}

void TiffWriter::Append32(uint32_t value) {
  m_bytes.resize(m_bytes.size() + 4);
  Put32(Size() - 4, value);
}

void TiffWriter::Align() {
  if (m_bytes.size() % 2) m_bytes.push_back(0);
}

uint32_t TiffWriter::Data(const std::string& bytes) {
  Align();
  const uint32_t offset = Size();
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  return offset;
}

void TiffWriter::SetFirstIfd(uint32_t ifd) { Put32(4, ifd); }

// The link follows the two-byte count and the 12-byte entries, so the count is read back in the
// file's byte order. For an IFD at 16 with 3 entries it lies at 16 + 2 + 36 = 54.
void TiffWriter::SetNextIfd(uint32_t ifd, uint32_t next) {
  const uint32_t count = m_bigEndian ? uint32_t(m_bytes[ifd]) << 8 | m_bytes[ifd + 1] : m_bytes[ifd] | uint32_t(m_bytes[ifd + 1]) << 8;
  Put32(ifd + 2 + 12 * count, next);
}

uint32_t TiffWriter::Ifd(const std::vector<Field>& fields, uint32_t next) {
  Align();
  const uint32_t ifd = Size();
  uint32_t outside = ifd + 2 + 12 * uint32_t(fields.size()) + 4;  // where longer values go
  std::vector<uint32_t> valueOffsets;
  for (const Field& field : fields) {
    const uint32_t bytes = field.type == 2 ? field.count : TypeSize(field.type) * field.count;
    // 0 marks a value that stays in its entry; no real offset is 0, as the header fills the first
    // 16 bytes.
    valueOffsets.push_back(!field.lying && bytes > 4 ? outside : 0);
    // Rounding to even must match the Align before each value below: 5 bytes move the next value
    // on by 6.
    if (!field.lying && bytes > 4) outside += (bytes + 1) & ~1u;
  }
  Append16(uint32_t(fields.size()));
  for (size_t i = 0; i < fields.size(); ++i) {
    const Field& field = fields[i];
    Append16(field.tag);
    Append16(field.type);
    Append32(field.count);
    const uint32_t at = Size();
    Append32(0);
    if (field.lying) {
      Put32(at, field.offset);
    } else if (valueOffsets[i] != 0) {
      Put32(at, valueOffsets[i]);
    } else if (field.type == 2) {
      for (size_t k = 0; k < field.text.size() && k < 4; ++k) m_bytes[at + k] = uint8_t(field.text[k]);
    } else if (field.type == 3) {
      // Shorts fill the entry's four bytes from the left in either byte order, so two fit.
      for (size_t k = 0; k < field.values.size(); ++k) Put16(at + 2 * uint32_t(k), field.values[k]);
    } else {
      Put32(at, field.values.empty() ? 0 : field.values[0]);
    }
  }
  Append32(next);
  for (size_t i = 0; i < fields.size(); ++i) {
    if (valueOffsets[i] == 0) continue;
    const Field& field = fields[i];
    Align();
    if (field.type == 2) {
      m_bytes.insert(m_bytes.end(), field.text.begin(), field.text.end());
      m_bytes.push_back(0);
    } else {
      for (uint32_t value : field.values) field.type == 3 ? Append16(value) : Append32(value);
    }
  }
  return ifd;
}

void TiffWriter::Save(const std::string& path) const {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(m_bytes.data()), std::streamsize(m_bytes.size()));
}
