#pragma once
// The 32-byte directory entries of exFAT: their type values and the little-endian field reads the
// entry classes share. Bit 7 of a type is set while the entry is in use and cleared on deletion.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace exfat {

constexpr uint32_t kEntrySize = 32;
constexpr uint32_t kInUseBit = 0x80;
constexpr uint32_t kUnknownEntryType = 0xFF;
// A file entry set holds at most this many entries after its file entry.
constexpr uint32_t kMostSecondaries = 18;

enum EntryType : uint8_t {
  ENTRY_ALLOCATION_BITMAP = 0x81,
  ENTRY_UPCASE_TABLE = 0x82,
  ENTRY_FILE = 0x85,
  ENTRY_STREAM_EXTENSION = 0xC0,
  ENTRY_FILE_NAME = 0xC1,
  ENTRY_DELETED_ALLOCATION_BITMAP = 0x01,
  ENTRY_DELETED_UPCASE_TABLE = 0x02,
  ENTRY_DELETED_FILE = 0x05,
  ENTRY_DELETED_STREAM_EXTENSION = 0x40,
  ENTRY_DELETED_FILE_NAME = 0x41,
};

// The same entry whether in use or deleted.
constexpr bool isType(uint32_t type, EntryType inUseForm) { return (type | kInUseBit) == inUseForm; }

// Fields read from a byte buffer; a field that does not lie wholly inside it reads as 0.
uint64_t readLittleEndian(const std::vector<uint8_t>& bytes, size_t offset, size_t width);
inline uint16_t readU16(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint16_t>(readLittleEndian(bytes, offset, 2));
}
inline uint32_t readU32(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint32_t>(readLittleEndian(bytes, offset, 4));
}
inline uint64_t readU64(const std::vector<uint8_t>& bytes, size_t offset) { return readLittleEndian(bytes, offset, 8); }

}  // namespace exfat
