/*
 * Builds the byte blocks that several database files have in common. Inner blocks arrive as
 * finished byte vectors, so their sizes are known when the start addresses ahead of them are
 * written. The addresses are byte offsets, and they hold only while the heads keep the field order
 * and widths written here.
 */
#include "avchd/DatabaseSections.h"

#include <string>

#include "avchd/BslbfChar.h"

namespace avchd {

void writeUInt16(DatabaseOutput& out, uint16_t value) { out.writeUInt(16, value); }

void writeUInt32(DatabaseOutput& out, uint32_t value) { out.writeUInt(32, value); }

void writeChars(DatabaseOutput& out, const char* text) {
  // The length of the text picks the field width; a text of neither 3 nor 4 characters goes into a
  // 5-character field.
  switch (std::char_traits<char>::length(text)) {
    case 3: out.writeChars(BslbfChar<3>(text)); break;
    case 4: out.writeChars(BslbfChar<4>(text)); break;
    default: out.writeChars(BslbfChar<5>(text)); break;
  }
}

void writeFileHead(DatabaseOutput& out, const char* type) {
  writeChars(out, type);
  writeChars(out, "0100");
}

std::vector<uint8_t> extensionDataSection(uint16_t id2, const std::vector<uint8_t>& block) {
  // Sum of the fields ahead of the block: 4 length, 4 address, 3 reserved, 1 count, 2 + 2 IDs, 4
  // start and 4 size bytes.
  constexpr uint32_t kBlockStart = 24;  // from the length field
  return sectionBytes([&](DatabaseOutput& out) {
    out.beginLength(32);
    writeUInt32(out, kBlockStart);  // data_block_start_address
    out.skipBits(24);
    out.writeUInt(8, uint8_t{1});  // number_of_ext_data_entries
    writeUInt16(out, 0x1000);      // ID1
    writeUInt16(out, id2);
    writeUInt32(out, kBlockStart);  // ext_data_start_address
    writeUInt32(out, byteSize(block));
    out.append(block);
    out.endLength();
  });
}

std::vector<uint8_t> extensionBlock(const char* type, const std::vector<uint8_t>& blockA,
                                    const std::vector<uint8_t>& blockB, const std::vector<uint8_t>& blockC,
                                    const std::vector<uint8_t>& blockD) {
  // The head is 4 type, 4 reserved, 16 address and 16 reserved bytes. With 20 bytes in A and 10 in
  // B, B starts at 60 and C at 70.
  const uint32_t startB = 40 + byteSize(blockA);
  const uint32_t startC = blockC.empty() ? 0 : startB + byteSize(blockB);
  const uint32_t startD = blockD.empty() ? 0 : startB + byteSize(blockB) + byteSize(blockC);
  return sectionBytes([&](DatabaseOutput& out) {
    writeChars(out, type);
    out.skipBits(32);
    writeUInt32(out, startB);
    writeUInt32(out, 0);
    writeUInt32(out, startC);
    writeUInt32(out, startD);
    out.skipBits(128);
    for (const auto* block : {&blockA, &blockB, &blockC, &blockD}) out.append(*block);
  });
}

void padToWord(DatabaseOutput& out) {
  // Two bytes reach a word boundary only from an even byte count: 6 bytes become 8.
  if ((out.bitLength() / 8) % 4 != 0) out.skipBits(16);
}

}  // namespace avchd
