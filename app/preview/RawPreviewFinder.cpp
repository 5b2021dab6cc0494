/*
 * Walks the IFDs of a TIFF-structured file and picks the biggest compression-6 picture by its byte
 * count. FindLargestJpeg drives the walk: ReadIfd loads one directory, ParseIfdEntries turns its
 * entries into a record, and the finished records are then compared. File contents are read
 * through ReadAt, which relies on m_fileSize and m_readsLeft, so both must be set before the first
 * read. Width and height are recorded but play no part in the choice.
 */
#include "app/preview/RawPreviewFinder.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>

namespace {

enum TiffTag : uint16_t {
  kImageWidth = 256,
  kImageLength = 257,
  kCompression = 259,
  kMake = 271,
  kModel = 272,
  kStripOffsets = 273,
  kStripByteCounts = 279,
  kSubIfds = 330,
  kJpegInterchangeFormat = 513,
  kJpegInterchangeFormatLength = 514,
};

constexpr uint32_t kJpegCompression = 6;
// Tag (2 bytes), type (2), count (4), then the value itself or its offset (4).
constexpr size_t kEntrySize = 12;
// A camera whose SubIFD tag holds values that are not IFDs.
constexpr char kModelWithoutSubIfds[] = "TQVR-B200";
constexpr char kCanonMake[] = "Canon";

// Puts the number together byte by byte, so the host's own byte order does not matter: 01 02 gives
// 513 as Little and 258 as Big.
uint16_t U16(const uint8_t* p, TiffByteOrder order) {
  return order == TiffByteOrder::Little ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[0] << 8 | p[1]);
}

uint32_t U32(const uint8_t* p, TiffByteOrder order) {
  if (order == TiffByteOrder::Little) return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// A type not listed has size 0, which makes the total of its values 0 whatever the count.
uint32_t TypeSize(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 13: return 4;
    default: return 0;
  }
}

bool FileSize(FILE* file, uint64_t& size) {
  if (std::fseek(file, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(file);
  if (end < 0) return false;
  size = uint64_t(end);
  return true;
}

}  // namespace

// Widened before the multiplication: type 4 with count 0x40000000 gives 4294967296, where 32 bits
// would wrap to 0.
uint64_t GetTiffTypeSize(uint16_t type, uint32_t count) { return uint64_t(TypeSize(type)) * count; }

bool RawPreviewFinder::ReadAt(FILE* file, uint64_t offset, void* buffer, size_t length) {
  // The offset is compared first so that the subtraction cannot wrap. In a file of 100 bytes,
  // offset 90 with length 10 passes and length 11 fails. A request refused here costs nothing from
  // the budget.
  if (m_readsLeft == 0 || offset > m_fileSize || length > m_fileSize - offset) return false;
  --m_readsLeft;
  // The cast keeps the value: offset is at most m_fileSize, which itself came from a long.
  if (std::fseek(file, long(offset), SEEK_SET) != 0) return false;
  return std::fread(buffer, 1, length, file) == length;
}

// Settles the byte order first, since the other two fields are read with it. The bytes 'I' 'I' 42
// 0 8 0 0 0 give Little and a first IFD at offset 8.
bool RawPreviewFinder::ReadHeader(const uint8_t header[8], TiffByteOrder& order, uint32_t& firstIfd) {
  if (header[0] == 'I' && header[1] == 'I') order = TiffByteOrder::Little;
  else if (header[0] == 'M' && header[1] == 'M') order = TiffByteOrder::Big;
  else return false;
  if (U16(header + 2, order) != 42) return false;
  firstIfd = U32(header + 4, order);
  return true;
}

bool RawPreviewFinder::FindLargestJpeg(FILE* file, uint32_t* length) {
  *length = 0;
  // Results, records and budget start afresh, so one finder can search several files in turn.
  jpegOffset = 0;
  m_records.clear();
  m_readsLeft = kReadBudget;
  if (!file || !FileSize(file, m_fileSize)) return false;
  uint8_t header[8];
  TiffByteOrder order;
  uint32_t offset = 0;
  if (!ReadAt(file, 0, header, sizeof header) || !ReadHeader(header, order, offset)) return false;

  // The chain first, then the SubIFDs in the order they were met; an IFD met again ends its chain.
  std::deque<uint32_t> subIfds;
  std::set<uint64_t> visited;
  while (m_records.size() < kMaxIfds) {
    uint32_t next = 0;
    // An offset already seen leaves next at 0, so the walk turns to the waiting SubIFDs instead of
    // circling.
    if (visited.insert(offset).second) {
      RawIfdRecord record;
      record.ifdOffset = offset;
      // An unreadable IFD ends the whole walk, waiting SubIFDs included, but the records gathered
      // so far still take part in the choice.
      if (!ReadIfd(file, order, record)) break;
      if (record.model == kModelWithoutSubIfds) record.subIfds.clear();
      for (uint32_t subIfd : record.subIfds) {
        // The 1 stands for the current IFD, which is not in m_records yet. With 100 records and
        // 155 waiting the sum is 256, so a further SubIFD is dropped.
        if (m_records.size() + 1 + subIfds.size() < kMaxIfds) subIfds.push_back(subIfd);
      }
      next = record.nextIfd;
      m_records.push_back(std::move(record));
    }
    // A SubIFD may have a chain of its own, which is followed to its end before the next waiting
    // one is taken.
    if (next != 0) {
      offset = next;
    } else if (!subIfds.empty()) {
      offset = subIfds.front();
      subIfds.pop_front();
    } else {
      break;
    }
  }

  // Canon keeps its raw data as a compression-6 image too, the largest of the file: only pictures
  // smaller than that are previews.
  const bool canon = std::any_of(m_records.begin(), m_records.end(),
                                 [](const RawIfdRecord& r) { return r.make.rfind(kCanonMake, 0) == 0; });
  uint32_t largest = 0;
  // The maximum covers records of every compression, not just compression 6.
  for (const RawIfdRecord& record : m_records) largest = std::max(largest, record.jpegLength);
  for (const RawIfdRecord& record : m_records) {
    // *length starts at 0, so a record without a length drops out here, and of two equal lengths
    // the first one met stays.
    if (record.compression != kJpegCompression || record.jpegLength <= *length) continue;
    // With lengths 20000000, 2000000 and 10000 the Canon choice is 2000000. A Canon file with a
    // single picture yields none.
    if (canon && record.jpegLength >= largest) continue;
    // The caller allocates and reads by this length, so a picture reaching past the end is passed
    // over and a smaller one can still win.
    if (record.jpegOffset > m_fileSize || record.jpegLength > m_fileSize - record.jpegOffset) continue;
    jpegOffset = record.jpegOffset;
    *length = record.jpegLength;
  }
  return *length != 0;
}

bool RawPreviewFinder::ReadIfd(FILE* file, TiffByteOrder order, RawIfdRecord& record) {
  uint8_t countBytes[2];
  if (!ReadAt(file, record.ifdOffset, countBytes, sizeof countBytes)) return false;
  const uint16_t count = U16(countBytes, order);
  if (count == 0) return false;
  // The count, the entries and the offset of the next IFD.
  const size_t length = kEntrySize * count + 6;
  // The count was just read at ifdOffset, so the offset lies within the file and the subtraction
  // cannot wrap. Ten entries need 12 * 10 + 6 = 126 bytes.
  if (length > m_fileSize - record.ifdOffset) return false;
  std::vector<uint8_t> ifd(length);
  if (!ReadAt(file, record.ifdOffset, ifd.data(), ifd.size())) return false;
  // Limits how many SubIFD offsets are read from one entry, whose count may be far larger.
  const size_t room = kMaxIfds > m_records.size() ? kMaxIfds - m_records.size() : 0;
  ParseIfdEntries(ifd, order, file, record, room);
  return true;
}

// An entry whose value cannot be read leaves its field as it was, and the rest are still parsed.
// Where two tags fill the same field, the later readable entry wins.
void RawPreviewFinder::ParseIfdEntries(const std::vector<uint8_t>& ifd, TiffByteOrder order, FILE* file,
                                       RawIfdRecord& record, size_t subIfdRoom) {
  const size_t count = (ifd.size() - 6) / kEntrySize;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* bytes = ifd.data() + 2 + i * kEntrySize;
    // The last four bytes are kept both as an offset and as raw bytes, because only type and count
    // tell which applies. The pointer leads into ifd and is good only as long as that buffer.
    const Entry entry{U16(bytes, order), U16(bytes + 2, order), U32(bytes + 4, order), U32(bytes + 8, order), bytes + 8};
    std::vector<uint32_t> values;
    switch (entry.tag) {
      case kImageWidth:
        if (ReadTagValues(entry, order, file, 0, 1, values)) record.width = values[0];
        break;
      case kImageLength:
        if (ReadTagValues(entry, order, file, 0, 1, values)) record.height = values[0];
        break;
      case kCompression:
        if (ReadTagValues(entry, order, file, 0, 1, values)) record.compression = values[0];
        break;
      case kJpegInterchangeFormat:
        if (ReadTagValues(entry, order, file, 0, 1, values)) record.jpegOffset = values[0];
        break;
      case kJpegInterchangeFormatLength:
        if (ReadTagValues(entry, order, file, 0, 1, values)) record.jpegLength = values[0];
        break;
      case kStripOffsets:
        if (entry.count > 0 && ReadTagValues(entry, order, file, entry.count - 1, 1, values)) record.jpegOffset = values[0];
        break;
      case kStripByteCounts:
        if (entry.count > 0 && ReadTagValues(entry, order, file, entry.count - 1, 1, values)) record.jpegLength = values[0];
        break;
      case kSubIfds:
        // A single type 4 SubIFD offset fits into the entry, so it comes from there without
        // another read.
        if (ReadTagValues(entry, order, file, 0, uint32_t(std::min<size_t>(subIfdRoom, entry.count)), values))
          record.subIfds = std::move(values);
        break;
      case kMake:
        ReadTagText(entry, file, record.make);
        break;
      case kModel:
        ReadTagText(entry, file, record.model);
        break;
      default:
        break;
    }
  }
  // The next offset follows directly after the last entry.
  record.nextIfd = U32(ifd.data() + 2 + count * kEntrySize, order);
}

bool RawPreviewFinder::ReadValueBytes(const Entry& entry, FILE* file, uint64_t from, uint8_t* buffer, size_t length) {
  const uint64_t total = GetTiffTypeSize(entry.type, entry.count);
  if (from > total || length > total - from) return false;
  // Values of four bytes or fewer sit in the entry: two of type 3 make 4 bytes and are inline,
  // three make 6 and are read from the offset.
  if (total <= 4) {
    std::memcpy(buffer, entry.inlineValue + from, length);
    return true;
  }
  // The whole value must lie within the file, not only the part wanted.
  if (entry.offset > m_fileSize || total > m_fileSize - entry.offset) return false;
  return ReadAt(file, entry.offset + from, buffer, length);
}

bool RawPreviewFinder::ReadTagValues(const Entry& entry, TiffByteOrder order, FILE* file, uint32_t first,
                                     uint32_t wanted, std::vector<uint32_t>& values) {
  if (entry.type != 3 && entry.type != 4) return false;
  if (first >= entry.count || wanted == 0) return false;
  const uint32_t size = TypeSize(entry.type);
  const uint32_t n = std::min(wanted, entry.count - first);
  // Callers ask for one value or for at most kMaxIfds of them, so this is 1024 bytes at the most,
  // whatever count the entry claims.
  std::vector<uint8_t> bytes(size_t(n) * size);
  if (!ReadValueBytes(entry, file, uint64_t(first) * size, bytes.data(), bytes.size())) return false;
  values.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* value = bytes.data() + size_t(i) * size;
    values[i] = size == 2 ? U16(value, order) : U32(value, order);
  }
  return true;
}

bool RawPreviewFinder::ReadTagText(const Entry& entry, FILE* file, std::string& text) {
  if (entry.type != 2) return false;
  if (entry.count == 0) {
    text.clear();
    return true;
  }
  // The count includes the closing NUL: "Canon" has count 6 and five characters are read. Longer
  // texts are cut at kMaxTextBytes.
  std::string bytes(std::min<size_t>(entry.count - 1, kMaxTextBytes), '\0');
  if (!ReadValueBytes(entry, file, 0, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size())) return false;
  // Going through c_str() ends the text at the first NUL inside it.
  text.assign(bytes.c_str());
  return true;
}
