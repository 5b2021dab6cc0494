#pragma once
// Writes synthetic TIFF files for the tests: a header, IFDs with any entries (lying ones too), and
// data blocks, in either byte order, laid out exactly where the test says.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tifftest {

enum TiffType : uint16_t { BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, UNDEFINED = 7 };

struct TiffEntry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  std::vector<uint8_t> value;            // encoded; more than 4 bytes go behind the IFD's table
  std::optional<uint32_t> valueField;    // stored as it stands instead of the value or its offset
};

class TiffBuilder {
 public:
  explicit TiffBuilder(bool bigEndian = false);

  const std::vector<uint8_t>& bytes() const { return m_bytes; }
  uint32_t size() const { return static_cast<uint32_t>(m_bytes.size()); }

  // Appends at the next even offset; answers where the block starts.
  uint32_t append(const std::vector<uint8_t>& block);
  uint32_t appendFill(uint32_t length, uint8_t value);
  // Appends an IFD whose long values follow its table; answers its offset.
  uint32_t appendIfd(const std::vector<TiffEntry>& entries, uint32_t next = 0);
  void padTo(uint32_t size, uint8_t value = 0);

  void setFirstIfd(uint32_t offset) { put32(4, offset); }
  void setNextIfd(uint32_t ifdOffset, uint32_t next);
  void put16(uint32_t offset, uint16_t value);
  void put32(uint32_t offset, uint32_t value);
  void putBytes(uint32_t offset, const std::vector<uint8_t>& block);

  TiffEntry shorts(uint16_t tag, const std::vector<uint16_t>& values) const;
  TiffEntry longs(uint16_t tag, const std::vector<uint32_t>& values) const;
  TiffEntry ascii(uint16_t tag, const std::string& text) const;  // with its NUL
  TiffEntry bytes(uint16_t tag, uint16_t type, const std::vector<uint8_t>& values) const;
  // RATIONAL values, each a numerator and a denominator.
  TiffEntry rationals(uint16_t tag, const std::vector<std::pair<uint32_t, uint32_t>>& values) const;
  // An entry whose value field says what the test wants, whatever type and count claim.
  TiffEntry raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t valueField) const;

  std::vector<uint8_t> encode16(uint16_t value) const;
  std::vector<uint8_t> encode32(uint32_t value) const;

 private:
  TiffEntry numbers(uint16_t tag, uint16_t type, const std::vector<uint32_t>& values) const;

  bool m_bigEndian;
  std::vector<uint8_t> m_bytes;
};

// Tags the tests use.
enum TiffTag : uint16_t {
  IMAGE_WIDTH = 256,
  IMAGE_LENGTH = 257,
  COMPRESSION = 259,
  MAKE = 271,
  MODEL = 272,
  STRIP_OFFSETS = 273,
  ROWS_PER_STRIP = 278,
  STRIP_BYTE_COUNTS = 279,
  X_RESOLUTION = 282,
  TILE_WIDTH = 322,
  TILE_LENGTH = 323,
  TILE_OFFSETS = 324,
  TILE_BYTE_COUNTS = 325,
  SUB_IFDS = 330,
  JPEG_OFFSET = 513,
  JPEG_LENGTH = 514,
  EXPOSURE_TIME = 33434,
  EXIF_IFD = 34665,
  GPS_IFD = 34853,
  EXIF_VERSION = 36864,
  STANDARD_ID = 37398,
  MAKER_NOTE = 37500,
  INTEROP_IFD = 40965,
  DNG_PRIVATE_DATA = 50740,
};

}  // namespace tifftest
