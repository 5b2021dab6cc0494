#pragma once
// Reads the TIFF structures of one candidate: the header, the image file directories (IFDs) and the
// values of the tags the sizing and naming need. Everything comes from the card and may lie, so
// every offset and size is taken in 64 bits and checked against what was read.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugins/tiff/TiffByteReader.h"

// One IFD read.
struct TIFF_IFD_INFO {
  uint64_t ifdOffset = 0;
  uint32_t imageWidth = 0;
  uint32_t imageLength = 0;
  uint32_t compression = 0;
  uint32_t dataOffset = 0;  // the last strip or tile, or the JPEG interchange format stream
  uint32_t dataLength = 0;
  uint64_t dataEnd = 0;     // the end of the farthest strip or tile
  std::string make;
  std::string model;
  uint64_t ifdEnd = 0;  // end of the entry table, or of a value stored farther out
  uint32_t standardId = 0;
  std::vector<uint32_t> subIfds;
  uint32_t exifIfdOffset = 0;
  uint32_t gpsIfdOffset = 0;
  uint32_t interopIfdOffset = 0;  // in an Exif IFD
  uint32_t nextIfdOffset = 0;     // 0: the last IFD of its chain
};

// One 12-byte directory entry.
struct TIFF_TAG_ENTRY {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  uint32_t valueOffset = 0;     // the value field as a number: the value's offset when it lies outside
  const uint8_t* valueField = nullptr;  // the value field's 4 bytes as stored
};

// A tag's value: its bytes as stored, and decoded by type.
struct TIFF_TAG_VALUE {
  uint64_t offset = 0;  // where the value lies in the file (the entry's value field for a short one)
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> numbers;  // types BYTE, SHORT, LONG, UNDEFINED: each value
  std::string text;               // type ASCII: without the terminating NUL
};

// The strips or the tiles of an IFD: their offsets and byte counts as stored.
struct TIFF_DATA_PIECES {
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> byteCounts;

  // The end of the farthest piece; 0 when the two lists do not pair up.
  uint64_t end() const;
};

// An entry table as read from the card: the window of bytes at its offset and its entry count.
struct TIFF_ENTRY_TABLE {
  uint64_t offset = 0;
  std::vector<uint8_t> window;
  uint32_t entryCount = 0;
};

class TiffIfdReader {
 public:
  static constexpr uint32_t kMaxEntries = 100;
  static constexpr uint32_t kWindowSize = 2 + kMaxEntries * 12 + 4;
  // A value larger than this is taken for a lie and not read.
  static constexpr uint64_t kMaxValueSize = 1 << 20;
  // Values read from the card beyond their IFD's window, per candidate; past it they are unreadable,
  // so that many directories that point at one large value cannot keep the reader busy.
  static constexpr uint64_t kValueReadBudget = 64 << 20;

  explicit TiffIfdReader(const TiffByteReader& reader) : m_reader(reader) {}

  // Reads the header; false when it is no TIFF header. Sets the byte order of all later reads.
  bool parseTiffHeader(uint32_t& firstIfdOffset);
  // False when the IFD is invalid (unreadable, no entries, more than kMaxEntries, or a cancel).
  bool readIfd(uint64_t offset, TIFF_IFD_INFO& ifd);
  // Both marker pairs of a JPEG stream at the IFD's image data: FF D8 at its start, FF D9 at its end.
  bool checkEmbeddedJpeg(const TIFF_IFD_INFO& ifd);

  // The window at offset with its entry count; false when fewer bytes came than the entries need or
  // the count is above kMaxEntries.
  bool readEntryTable(uint64_t offset, TIFF_ENTRY_TABLE& table);
  TIFF_TAG_ENTRY entryAt(const TIFF_ENTRY_TABLE& table, uint32_t index) const;
  TIFF_TAG_ENTRY decodeEntry(const uint8_t* bytes) const;
  std::optional<TIFF_TAG_VALUE> readTagValue(const TIFF_TAG_ENTRY& entry, const TIFF_ENTRY_TABLE& table);

  uint16_t u16(const uint8_t* bytes) const;
  uint32_t u32(const uint8_t* bytes) const;
  bool cancelled() const { return m_reader.cancelled(); }

  static uint64_t getTagValueSize(uint16_t type, uint32_t count);

 private:
  bool parseIfd(const TIFF_ENTRY_TABLE& table, TIFF_IFD_INFO& ifd);
  void storeTag(const TIFF_TAG_ENTRY& entry, const TIFF_TAG_VALUE& value, TIFF_IFD_INFO& ifd,
                TIFF_DATA_PIECES& strips, TIFF_DATA_PIECES& tiles) const;
  bool readMarker(uint64_t offset, uint8_t second);

  const TiffByteReader& m_reader;
  bool m_bigEndian = false;
  uint64_t m_valueBudget = kValueReadBudget;
};
