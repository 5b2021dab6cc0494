/*
 * Parses the MPF segment of a first picture into an MP_INDEX. parseMpfSegment() checks the
 * identifier, then parseMpfHeader() settles the byte order and takes the picture count and the
 * array offset from the index IFD, and readMpEntries() collects the pictures behind the first.
 * Offsets inside the segment count from kMpBase, and the callers of u16() and u32() check the
 * range with holds() beforehand.
 */
#include "plugins/jpg/MpfIndex.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char kIdentifier[] = {'M', 'P', 'F', 0};
constexpr size_t kIdentifierOffset = 4;
constexpr unsigned char kLittleEndianMark[] = {0x49, 0x49, 0x2A, 0x00};
constexpr unsigned char kBigEndianMark[] = {0x4D, 0x4D, 0x00, 0x2A};
constexpr size_t kIfdOffsetField = kMpBase + 4;
// Entries behind the third are not looked at, so the two needed tags must be among the first
// three.
constexpr uint32_t kIfdEntriesRead = 3;
constexpr size_t kIfdEntrySize = 12;
constexpr size_t kMpEntrySize = 16;

constexpr uint16_t kTagNumberOfImages = 0xB001;
constexpr uint16_t kTagMpEntry = 0xB002;
constexpr uint16_t kTypeLong = 4;
constexpr uint16_t kTypeUndefined = 7;
constexpr uint32_t kMpTypeMask = 0x00FFFFFF;
constexpr uint32_t kBaselinePrimary = 0x030000;

// The bytes of the segment, read in the header's byte order; every read is bounds-checked.
class MpfBytes {
 public:
  MpfBytes(const unsigned char* bytes, size_t n) : m_bytes(bytes), m_n(n) {}

  // Compares with m_n - offset rather than adding, so large values from the card cannot overflow
  // the test.
  bool holds(uint64_t offset, uint64_t length) const { return offset <= m_n && length <= m_n - offset; }
  void setLittleEndian(bool littleEndian) { m_littleEndian = littleEndian; }
  bool matches(size_t offset, const unsigned char* expected, size_t length) const {
    return holds(offset, length) && std::memcmp(m_bytes + offset, expected, length) == 0;
  }
  uint32_t u16(uint64_t offset) const { return value(offset, 2); }
  uint32_t u32(uint64_t offset) const { return value(offset, 4); }

 private:
  // Does no range check itself. The bytes 01 B0 give 0xB001 in little-endian order, and B0 01
  // gives the same in big-endian order.
  uint32_t value(uint64_t offset, unsigned width) const {
    uint32_t result = 0;
    for (unsigned i = 0; i < width; ++i) {
      const unsigned shift = m_littleEndian ? 8 * i : 8 * (width - 1 - i);
      result |= uint32_t{m_bytes[offset + i]} << shift;
    }
    return result;
  }

  const unsigned char* m_bytes;
  size_t m_n;
  bool m_littleEndian = false;
};

struct MpfHeader {
  bool haveImageCount = false;
  uint32_t imageCount = 0;
  bool haveEntries = false;
  uint32_t entriesOffset = 0;
};

void parseMpIndexEntry(const MpfBytes& bytes, uint64_t entry, MpfHeader& header) {
  const uint32_t tag = bytes.u16(entry);
  const uint32_t type = bytes.u16(entry + 2);
  const uint32_t count = bytes.u32(entry + 4);
  const uint32_t value = bytes.u32(entry + 8);
  if (tag == kTagNumberOfImages && type == kTypeLong && count == 1 && value != 0) {
    header.haveImageCount = true;
    // The count must come before the entry array in the IFD, because the array's size is checked
    // against it.
    header.imageCount = value;
  } else if (tag == kTagMpEntry && header.haveImageCount && type == kTypeUndefined &&
             count == uint64_t{kMpEntrySize} * header.imageCount && value != 0) {
    header.haveEntries = true;
    header.entriesOffset = value;
  }
}

std::optional<MpfHeader> parseMpfHeader(MpfBytes& bytes) {
  // The byte order must be set before the first number is read, as the offsets and tags below
  // depend on it.
  if (bytes.matches(kMpBase, kLittleEndianMark, sizeof kLittleEndianMark)) bytes.setLittleEndian(true);
  else if (!bytes.matches(kMpBase, kBigEndianMark, sizeof kBigEndianMark)) return std::nullopt;
  if (!bytes.holds(kIfdOffsetField, 4)) return std::nullopt;
  // Added in 64 bits, so an offset near 0xFFFFFFFF fails the range check instead of wrapping. An
  // offset of 8 puts the IFD at 16 and its entries at 18, 30 and 42.
  const uint64_t ifd = kMpBase + uint64_t{bytes.u32(kIfdOffsetField)};
  if (!bytes.holds(ifd, 2)) return std::nullopt;
  const uint32_t entries = std::min(bytes.u16(ifd), kIfdEntriesRead);
  MpfHeader header;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint64_t entry = ifd + 2 + uint64_t{i} * kIfdEntrySize;
    if (!bytes.holds(entry, kIfdEntrySize)) return std::nullopt;
    parseMpIndexEntry(bytes, entry, header);
  }
  if (!header.haveImageCount || !header.haveEntries) return std::nullopt;
  return header;
}

void readMpEntries(const MpfBytes& bytes, const MpfHeader& header, MP_INDEX& index) {
  for (uint32_t k = 0; k < header.imageCount; ++k) {
    const uint64_t entry = kMpBase + uint64_t{header.entriesOffset} + uint64_t{k} * kMpEntrySize;
    // The picture count comes from the card and may be far too large; ending at the first entry
    // outside the bytes limits both the loop and the list.
    if (!bytes.holds(entry, kMpEntrySize)) return;
    if (k == 0) {
      // Only the low 24 bits of the first word are compared; the top byte may hold anything. Entry
      // 0 adds nothing to the list, since the caller has already sized that picture.
      index.primaryIsBaseline = (bytes.u32(entry) & kMpTypeMask) == kBaselinePrimary;
      continue;
    }
    index.entries.push_back({bytes.u32(entry + 4), bytes.u32(entry + 8)});
  }
}

}  // namespace

std::optional<MP_INDEX> parseMpfSegment(const unsigned char* app2, size_t n) {
  MpfBytes bytes(app2, n);
  if (!bytes.matches(kIdentifierOffset, kIdentifier, sizeof kIdentifier)) return std::nullopt;
  const auto header = parseMpfHeader(bytes);
  if (!header) return std::nullopt;
  MP_INDEX index;
  // Stays the declared count even when the entry array was cut short, so foundFiles() can tell
  // that pictures are missing and report separate files.
  index.imageCount = header->imageCount;
  readMpEntries(bytes, *header, index);
  return index;
}
