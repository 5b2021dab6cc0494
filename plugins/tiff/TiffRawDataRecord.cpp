/*
 * Follows a camera's maker note down to the length of its raw data: from the Exif entry table to
 * the note, then through the note's entries to a sub-IFD inside it. Both inner tables are searched
 * in the note's bytes already in memory, so each table's size is checked against them before
 * findEntry runs, which checks no bounds itself. makeRawDataRecord puts the length into a second
 * record. The reader's byte order must have been set by parseTiffHeader.
 */
#include "plugins/tiff/TiffRawDataRecord.h"

#include <cstring>

namespace {

constexpr uint16_t kMakerNoteTag = 37500;
constexpr uint16_t kRawSubIfdTag = 0xB028;
constexpr uint16_t kRawLengthTag = 0x0040;
constexpr uint16_t kTypeLong = 4;
constexpr uint64_t kEntrySize = 12;
constexpr uint64_t kMakerNoteIfdStart = 12;  // the maker note's entry count; its entries follow

// The first of count entries from bytes[start] on with the tag.
std::optional<TIFF_TAG_ENTRY> findEntry(const TiffIfdReader& reader, const std::vector<uint8_t>& bytes,
                                        uint64_t start, uint32_t count, uint16_t tag) {
  for (uint32_t i = 0; i < count; ++i) {
    const TIFF_TAG_ENTRY entry = reader.decodeEntry(bytes.data() + start + kEntrySize * i);
    if (entry.tag == tag) return entry;
  }
  return std::nullopt;
}

bool isSingleLong(const TIFF_TAG_ENTRY& entry) { return entry.type == kTypeLong && entry.count == 1; }

}  // namespace

int readMakerNoteRawLength(TiffIfdReader& reader, uint32_t exifIfdOffset, uint32_t& dataLength) {
  TIFF_ENTRY_TABLE exif;
  if (!reader.readEntryTable(exifIfdOffset, exif)) return 0;
  std::optional<TIFF_TAG_ENTRY> makerNoteEntry;
  for (uint32_t i = 0; i < exif.entryCount && !makerNoteEntry; ++i) {
    if (reader.cancelled()) return 0;
    const TIFF_TAG_ENTRY entry = reader.entryAt(exif, i);
    if (entry.tag == kMakerNoteTag) makerNoteEntry = entry;
  }
  if (!makerNoteEntry) return 1;

  const auto makerNote = reader.readTagValue(*makerNoteEntry, exif);
  if (!makerNote) return 0;
  const std::vector<uint8_t>& note = makerNote->bytes;
  if (note.size() < kMakerNoteIfdStart + 2 || std::memcmp(note.data(), "QUOR", 4) != 0) return 0;

  const uint32_t noteEntries = reader.u16(note.data() + kMakerNoteIfdStart);
  // The count lies at 12 and the entries start at 14, so a note with 3 entries needs at least 12 +
  // 2 + 36 = 50 bytes.
  if (note.size() < kMakerNoteIfdStart + 2 + kEntrySize * noteEntries) return 0;
  const auto subIfdEntry = findEntry(reader, note, kMakerNoteIfdStart + 2, noteEntries, kRawSubIfdTag);
  if (!subIfdEntry || !isSingleLong(*subIfdEntry)) return 1;

  // The sub-IFD's offset counts from the file's start; it must lie inside the maker note.
  const uint64_t noteOffset = makerNote->offset;
  // Tested before the unsigned subtraction, which would wrap. With the note at 1000 in the file, a
  // value of 1200 becomes position 200 in note.
  if (subIfdEntry->valueOffset < noteOffset) return 0;
  const uint64_t subIfd = subIfdEntry->valueOffset - noteOffset;
  if (note.size() < subIfd + 2) return 0;
  const uint32_t subEntries = reader.u16(note.data() + subIfd);
  if (note.size() < subIfd + 2 + kEntrySize * subEntries) return 0;

  const auto lengthEntry = findEntry(reader, note, subIfd + 2, subEntries, kRawLengthTag);
  // A single LONG fills the 4-byte value field, so valueOffset is the length itself, not a
  // position.
  if (lengthEntry && isSingleLong(*lengthEntry)) dataLength = lengthEntry->valueOffset;
  return 1;
}

std::optional<TIFF_IFD_INFO> makeRawDataRecord(TiffIfdReader& reader, TIFF_IFD_INFO& ifd) {
  if (ifd.subIfds.empty()) return std::nullopt;
  TIFF_IFD_INFO record = ifd;
  record.compression = 1;
  record.dataOffset = ifd.subIfds.front();
  record.subIfds.clear();
  // Cleared before the maker note is read, so the IFD loses its SubIFDs on the failure path too.
  ifd.subIfds.clear();
  // A result of 1 without a length found leaves record.dataLength as copied from the IFD.
  if (readMakerNoteRawLength(reader, ifd.exifIfdOffset, record.dataLength) != 1) return std::nullopt;
  return record;
}
