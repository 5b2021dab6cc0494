#pragma once
// Pieces that the clip information, playlist and index files share.
#include <cstdint>
#include <vector>

#include "avchd/DatabaseOutput.h"

namespace avchd {

// The bytes of a section written into an output of its own, so that its size is known before the
// addresses that depend on it are written.
template <typename Write>
std::vector<uint8_t> sectionBytes(Write&& write) {
  DatabaseOutput out;
  write(out);
  return out.getBytes();
}

// The finished bytes of a database record.
template <typename Record>
std::vector<uint8_t> recordBytes(const Record& record) {
  DatabaseOutput out;
  Record::write(out, record);
  return out.getBytes();
}

inline uint32_t byteSize(const std::vector<uint8_t>& bytes) { return static_cast<uint32_t>(bytes.size()); }

void writeUInt16(DatabaseOutput& out, uint16_t value);
void writeUInt32(DatabaseOutput& out, uint32_t value);
void writeChars(DatabaseOutput& out, const char* text);  // a four-character indicator or a name

// type_indicator and version_number of every database file.
void writeFileHead(DatabaseOutput& out, const char* type);

// ExtensionData: one data block of ID1 0x1000 and the given ID2.
std::vector<uint8_t> extensionDataSection(uint16_t id2, const std::vector<uint8_t>& block);

// A "CLEX", "PLEX" or "IDEX" block: its 40-byte head with the start addresses of blocks B to D (0
// for a block that is empty), then the blocks.
std::vector<uint8_t> extensionBlock(const char* type, const std::vector<uint8_t>& blockA,
                                    const std::vector<uint8_t>& blockB, const std::vector<uint8_t>& blockC = {},
                                    const std::vector<uint8_t>& blockD = {});

// 16 zero bits when the block written so far is not a whole number of 32-bit words.
void padToWord(DatabaseOutput& out);

}  // namespace avchd
