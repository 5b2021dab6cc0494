/*
 * Decodes TIFF directories into TIFF_IFD_INFO records and tests embedded JPEG data.
 * parseTiffHeader has to come first, since it sets the byte order that u16 and u32 use for later
 * numbers. readIfd loads an entry table into one window, and parseIfd takes the entries through
 * readTagValue and storeTag while it tracks how far the directory and its values reach. An entry
 * whose value can't be read is skipped without failing the directory. Values outside the window
 * draw on m_valueBudget.
 */
#include "plugins/tiff/TiffIfdReader.h"

#include <algorithm>

namespace {

enum TiffTag : uint16_t {
  TAG_IMAGE_WIDTH = 256,
  TAG_IMAGE_LENGTH = 257,
  TAG_COMPRESSION = 259,
  TAG_MAKE = 271,
  TAG_MODEL = 272,
  TAG_STRIP_OFFSETS = 273,
  TAG_STRIP_BYTE_COUNTS = 279,
  TAG_TILE_OFFSETS = 324,
  TAG_TILE_BYTE_COUNTS = 325,
  TAG_SUB_IFDS = 330,
  TAG_JPEG_INTERCHANGE_FORMAT = 513,
  TAG_JPEG_INTERCHANGE_FORMAT_LENGTH = 514,
  TAG_EXIF_IFD = 34665,
  TAG_GPS_IFD = 34853,
  TAG_STANDARD_ID = 37398,
  TAG_INTEROP_IFD = 40965,
};

enum TiffType : uint16_t {
  TYPE_BYTE = 1,
  TYPE_ASCII = 2,
  TYPE_SHORT = 3,
  TYPE_LONG = 4,
  TYPE_RATIONAL = 5,
  TYPE_SBYTE = 6,
  TYPE_UNDEFINED = 7,
  TYPE_SSHORT = 8,
  TYPE_SLONG = 9,
  TYPE_SRATIONAL = 10,
  TYPE_FLOAT = 11,
  TYPE_DOUBLE = 12,
  TYPE_IFD = 13,
};

constexpr uint32_t kEntrySize = 12;
constexpr uint32_t kHeaderSize = 8;

// Has to list each tag storeTag handles: parseIfd drops the others before their values are read,
// which saves card reads and budget.
bool isReadTag(uint16_t tag) {
  switch (tag) {
    case TAG_IMAGE_WIDTH:
    case TAG_IMAGE_LENGTH:
    case TAG_COMPRESSION:
    case TAG_MAKE:
    case TAG_MODEL:
    case TAG_STRIP_OFFSETS:
    case TAG_STRIP_BYTE_COUNTS:
    case TAG_TILE_OFFSETS:
    case TAG_TILE_BYTE_COUNTS:
    case TAG_SUB_IFDS:
    case TAG_JPEG_INTERCHANGE_FORMAT:
    case TAG_JPEG_INTERCHANGE_FORMAT_LENGTH:
    case TAG_EXIF_IFD:
    case TAG_GPS_IFD:
    case TAG_STANDARD_ID:
    case TAG_INTEROP_IFD: return true;
    default: return false;
  }
}

// Types left out here still count towards ifdEnd through getTagValueSize; their values are just
// not decoded.
bool isReadableType(uint16_t type) {
  return type == TYPE_BYTE || type == TYPE_ASCII || type == TYPE_SHORT || type == TYPE_LONG || type == TYPE_UNDEFINED;
}

}  // namespace

uint64_t TIFF_DATA_PIECES::end() const {
  // Offsets and counts that don't pair up give 0. Offsets 100 and 5000 with counts 50 and 200 give
  // 5200, added in 64 bits so that large values can't wrap.
  if (offsets.size() != byteCounts.size()) return 0;
  uint64_t farthest = 0;
  for (size_t i = 0; i < offsets.size(); ++i)
    farthest = std::max(farthest, static_cast<uint64_t>(offsets[i]) + byteCounts[i]);
  return farthest;
}

uint64_t TiffIfdReader::getTagValueSize(uint16_t type, uint32_t count) {
  uint64_t typeSize = 0;
  switch (type) {
    case TYPE_BYTE:
    case TYPE_ASCII:
    case TYPE_SBYTE:
    case TYPE_UNDEFINED: typeSize = 1; break;
    case TYPE_SHORT:
    case TYPE_SSHORT: typeSize = 2; break;
    case TYPE_LONG:
    case TYPE_SLONG:
    case TYPE_FLOAT:
    case TYPE_IFD: typeSize = 4; break;
    // Their values lie outside the entry like any other: the file reaches to their end.
    case TYPE_RATIONAL:
    case TYPE_SRATIONAL:
    case TYPE_DOUBLE: typeSize = 8; break;
    default: typeSize = 0;
  }
  return typeSize * count;
}

uint16_t TiffIfdReader::u16(const uint8_t* bytes) const {
  return m_bigEndian ? static_cast<uint16_t>(bytes[0] << 8 | bytes[1]) : static_cast<uint16_t>(bytes[1] << 8 | bytes[0]);
}

uint32_t TiffIfdReader::u32(const uint8_t* bytes) const {
  // Widened first, because a byte of 0x80 or more shifted left by 24 would not fit a signed int.
  const uint32_t b0 = bytes[0], b1 = bytes[1], b2 = bytes[2], b3 = bytes[3];
  return m_bigEndian ? b0 << 24 | b1 << 16 | b2 << 8 | b3 : b3 << 24 | b2 << 16 | b1 << 8 | b0;
}

bool TiffIfdReader::parseTiffHeader(uint32_t& firstIfdOffset) {
  std::vector<uint8_t> header;
  if (!m_reader.readBytes(0, kHeaderSize, header) || header.size() < 4) return false;
  if (header[0] == 'I' && header[1] == 'I' && header[2] == 42 && header[3] == 0) {
    m_bigEndian = false;
  } else if (header[0] == 'M' && header[1] == 'M' && header[2] == 0 && header[3] == 42) {
    m_bigEndian = true;
  } else {
    return false;
  }
  // A header cut off after 4 to 7 bytes still sets the byte order but reports offset 0.
  firstIfdOffset = header.size() == kHeaderSize ? u32(&header[4]) : 0;
  return true;
}

bool TiffIfdReader::readEntryTable(uint64_t offset, TIFF_ENTRY_TABLE& table) {
  table.offset = offset;
  if (!m_reader.readBytes(offset, kWindowSize, table.window) || table.window.size() < 2) return false;
  table.entryCount = u16(table.window.data());
  // The whole table has to lie in the window, with 2 bytes of count before the entries and 4 of
  // next offset behind them: 10 entries need 126 bytes. entryAt relies on this and checks no
  // bounds.
  return table.entryCount <= kMaxEntries && table.window.size() >= 2 + kEntrySize * table.entryCount + 4;
}

TIFF_TAG_ENTRY TiffIfdReader::decodeEntry(const uint8_t* bytes) const {
  TIFF_TAG_ENTRY entry;
  entry.tag = u16(bytes);
  entry.type = u16(bytes + 2);
  entry.count = u32(bytes + 4);
  entry.valueOffset = u32(bytes + 8);
  // Points into the table's window, so the entry must not outlive it.
  entry.valueField = bytes + 8;
  return entry;
}

TIFF_TAG_ENTRY TiffIfdReader::entryAt(const TIFF_ENTRY_TABLE& table, uint32_t index) const {
  return decodeEntry(table.window.data() + 2 + kEntrySize * index);
}

bool TiffIfdReader::readIfd(uint64_t offset, TIFF_IFD_INFO& ifd) {
  TIFF_ENTRY_TABLE table;
  return readEntryTable(offset, table) && parseIfd(table, ifd);
}

bool TiffIfdReader::parseIfd(const TIFF_ENTRY_TABLE& table, TIFF_IFD_INFO& ifd) {
  const uint32_t count = table.entryCount;
  if (count == 0) return false;
  ifd = TIFF_IFD_INFO{};
  ifd.ifdOffset = table.offset;
  // The 6 covers the entry count and the next offset: 3 entries at offset 8 end at 50.
  ifd.ifdEnd = table.offset + kEntrySize * count + 6;
  TIFF_DATA_PIECES strips, tiles;
  for (uint32_t i = 0; i < count; ++i) {
    if (cancelled()) return false;
    const TIFF_TAG_ENTRY entry = entryAt(table, i);
    const uint64_t size = getTagValueSize(entry.type, entry.count);
    // Runs before the tag filter, so values of tags that aren't stored extend the directory's end
    // as well. Values of up to 4 bytes sit in the entry itself.
    if (size > 4) ifd.ifdEnd = std::max<uint64_t>(ifd.ifdEnd, entry.valueOffset + size);
    if (!isReadTag(entry.tag)) continue;
    if (const auto value = readTagValue(entry, table)) storeTag(entry, *value, ifd, strips, tiles);
  }
  // Offsets and byte counts are separate entries in either order, so they can be paired up only
  // after the loop.
  ifd.dataEnd = std::max(strips.end(), tiles.end());
  ifd.nextIfdOffset = u32(table.window.data() + 2 + kEntrySize * count);
  return true;
}

std::optional<TIFF_TAG_VALUE> TiffIfdReader::readTagValue(const TIFF_TAG_ENTRY& entry, const TIFF_ENTRY_TABLE& table) {
  const uint64_t size = getTagValueSize(entry.type, entry.count);
  if (!isReadableType(entry.type) || size > kMaxValueSize) return std::nullopt;
  TIFF_TAG_VALUE value;
  if (size <= 4) {
    value.offset = static_cast<uint64_t>(entry.valueField - table.window.data()) + table.offset;
    value.bytes.assign(entry.valueField, entry.valueField + size);
  } else {
    value.offset = entry.valueOffset;
    const uint64_t windowEnd = table.offset + table.window.size();
    // The order matters: the start must be known to lie within the window before windowEnd -
    // value.offset is taken, which could otherwise wrap.
    if (value.offset >= table.offset && value.offset <= windowEnd && size <= windowEnd - value.offset) {
      const auto first = table.window.begin() + static_cast<ptrdiff_t>(value.offset - table.offset);
      value.bytes.assign(first, first + static_cast<ptrdiff_t>(size));
    } else {
      if (size > m_valueBudget) return std::nullopt;
      // Charged before the read, so a failed read uses up budget too.
      m_valueBudget -= size;
      if (!m_reader.readBytes(value.offset, static_cast<uint32_t>(size), value.bytes) || value.bytes.size() != size)
        return std::nullopt;
    }
  }

  const uint8_t* bytes = value.bytes.data();
  switch (entry.type) {
    case TYPE_ASCII:
      // The last character is dropped as the terminator: count 6 for Canon plus its NUL gives 5
      // characters. With count 0 the subtraction would wrap to a huge length.
      if (entry.count != 0) value.text.assign(reinterpret_cast<const char*>(bytes), entry.count - 1);
      break;
    case TYPE_SHORT:
      for (uint32_t i = 0; i < entry.count; ++i) value.numbers.push_back(u16(bytes + 2 * i));
      break;
    case TYPE_LONG:
      for (uint32_t i = 0; i < entry.count; ++i) value.numbers.push_back(u32(bytes + 4 * i));
      break;
    default: value.numbers.assign(value.bytes.begin(), value.bytes.end());
  }
  return value;
}

// Tiles stand for the image data as strips do; the later entry in the IFD wins.
void TiffIfdReader::storeTag(const TIFF_TAG_ENTRY& entry, const TIFF_TAG_VALUE& value, TIFF_IFD_INFO& ifd,
                             TIFF_DATA_PIECES& strips, TIFF_DATA_PIECES& tiles) const {
  const auto& numbers = value.numbers;
  switch (entry.tag) {
    case TAG_MAKE:
      if (entry.type == TYPE_ASCII) ifd.make = value.text;
      return;
    case TAG_MODEL:
      if (entry.type == TYPE_ASCII) ifd.model = value.text;
      return;
    case TAG_STANDARD_ID:
      // Put together in stored order whatever the file's byte order: bytes 2, 1, 0, 0 give
      // 0x02010000 either way.
      if (value.bytes.size() == 4)
        ifd.standardId = static_cast<uint32_t>(value.bytes[0]) << 24 | value.bytes[1] << 16 | value.bytes[2] << 8 |
                         value.bytes[3];
      return;
    case TAG_SUB_IFDS: ifd.subIfds = numbers; return;
    default: break;
  }
  // front and back below need at least one number; ASCII values and zero counts have none.
  if (numbers.empty()) return;
  switch (entry.tag) {
    case TAG_IMAGE_WIDTH: ifd.imageWidth = numbers.front(); break;
    case TAG_IMAGE_LENGTH: ifd.imageLength = numbers.front(); break;
    case TAG_COMPRESSION: ifd.compression = numbers.front(); break;
    case TAG_STRIP_OFFSETS:
    case TAG_TILE_OFFSETS:
      // Keeps the last piece, matched by the last byte count below, while the full lists go into
      // dataEnd.
      ifd.dataOffset = numbers.back();
      (entry.tag == TAG_STRIP_OFFSETS ? strips : tiles).offsets = numbers;
      break;
    case TAG_STRIP_BYTE_COUNTS:
    case TAG_TILE_BYTE_COUNTS:
      ifd.dataLength = numbers.back();
      (entry.tag == TAG_STRIP_BYTE_COUNTS ? strips : tiles).byteCounts = numbers;
      break;
    case TAG_JPEG_INTERCHANGE_FORMAT: ifd.dataOffset = numbers.front(); break;
    case TAG_JPEG_INTERCHANGE_FORMAT_LENGTH: ifd.dataLength = numbers.front(); break;
    case TAG_EXIF_IFD: ifd.exifIfdOffset = numbers.front(); break;
    case TAG_GPS_IFD: ifd.gpsIfdOffset = numbers.front(); break;
    case TAG_INTEROP_IFD: ifd.interopIfdOffset = numbers.front(); break;
    default: break;
  }
}

bool TiffIfdReader::readMarker(uint64_t offset, uint8_t second) {
  std::vector<uint8_t> bytes;
  return m_reader.readBytes(offset, 2, bytes) && bytes.size() == 2 && bytes[0] == 0xFF && bytes[1] == second;
}

bool TiffIfdReader::checkEmbeddedJpeg(const TIFF_IFD_INFO& ifd) {
  // Both markers need four bytes; a shorter length would also put the end marker before the start.
  if (ifd.dataLength < 4) return false;
  // For offset 1000 and length 500 the markers must start at 1000 and 1498. The bytes between them
  // aren't looked at, and padding behind the end marker makes the test fail.
  return readMarker(ifd.dataOffset, 0xD8) && readMarker(static_cast<uint64_t>(ifd.dataOffset) + ifd.dataLength - 2, 0xD9);
}
