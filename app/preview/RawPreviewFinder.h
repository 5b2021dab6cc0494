#pragma once
// The search for the largest JPEG picture embedded in a TIFF-structured file (camera RAW files keep
// a full-size JPEG preview beside the raw data): the IFD chain and every SubIFD are read, and the
// largest JPEG-compressed image (compression 6) is chosen. The file comes from a card and may be
// damaged or forged: every offset, length and count is checked against the file's size before
// anything is read or allocated, the walk visits no IFD twice and at most kMaxIfds of them, only
// the values the choice needs are read (within a budget of reads), and a file that does not add up
// gives no picture, never an exception.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct RawIfdRecord {
  uint64_t ifdOffset = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t compression = 0;
  uint32_t jpegOffset = 0;  // StripOffsets (last value) or JPEGInterchangeFormat, the later entry
  uint32_t jpegLength = 0;  // StripByteCounts (last value) or JPEGInterchangeFormatLength, the later entry
  std::string make;
  std::string model;
  std::vector<uint32_t> subIfds;
  uint32_t nextIfd = 0;  // 0: the last of its chain
};

enum class TiffByteOrder { Little, Big };

// The size in bytes of an entry's values: type size x count (0 for types without a size).
uint64_t GetTiffTypeSize(uint16_t type, uint32_t count);

class RawPreviewFinder {
 public:
  static constexpr size_t kMaxIfds = 256;
  static constexpr unsigned kReadBudget = 1u << 16;
  static constexpr size_t kMaxTextBytes = 256;

  // Walks the IFDs and chooses the JPEG: true with jpegOffset and *length set to a picture that
  // lies wholly within the file.
  bool FindLargestJpeg(FILE* file, uint32_t* length);

  uint64_t jpegOffset = 0;

  // Every IFD the last search read, in the order it read them.
  const std::vector<RawIfdRecord>& Records() const { return m_records; }

 private:
  struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    uint32_t offset;        // of values longer than 4 bytes
    const uint8_t* inlineValue;  // the 4 bytes of the entry that hold shorter values
  };

  static bool ReadHeader(const uint8_t header[8], TiffByteOrder& order, uint32_t& firstIfd);
  bool ReadIfd(FILE* file, TiffByteOrder order, RawIfdRecord& record);
  void ParseIfdEntries(const std::vector<uint8_t>& ifd, TiffByteOrder order, FILE* file, RawIfdRecord& record,
                       size_t subIfdRoom);
  // Up to `wanted` numbers of an entry of type 3 or 4 from value `first` on; false when the entry
  // has none there or its values do not lie wholly within the file.
  bool ReadTagValues(const Entry& entry, TiffByteOrder order, FILE* file, uint32_t first, uint32_t wanted,
                     std::vector<uint32_t>& values);
  // The text of an entry of type 2 (count - 1 characters, up to its first NUL).
  bool ReadTagText(const Entry& entry, FILE* file, std::string& text);
  // The bytes of the entry's values from byte `from` on, when all its values lie within the file.
  bool ReadValueBytes(const Entry& entry, FILE* file, uint64_t from, uint8_t* buffer, size_t length);
  bool ReadAt(FILE* file, uint64_t offset, void* buffer, size_t length);

  uint64_t m_fileSize = 0;
  unsigned m_readsLeft = 0;
  std::vector<RawIfdRecord> m_records;
};
