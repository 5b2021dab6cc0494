/*
 * Lays out exFAT directory entries as plain byte vectors, with every multi-byte field going
 * through one little-endian writer. A file set is filled in, then checksummed, and only after that
 * turned into its deleted form, so the stored checksum always belongs to the live bytes. Table
 * entries carry no checksum.
 */
#include "tests/fatrescue/exfat/EntrySetBuilder.h"

namespace exfattest {

void putLittleEndian(std::vector<uint8_t>& bytes, size_t offset, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t entrySetChecksum(const std::vector<uint8_t>& set) {
  uint16_t sum = 0;
  for (size_t i = 0; i < set.size(); ++i) {
    // These two bytes hold the checksum itself, so storing the result does not change what a
    // second call computes.
    if (i == 2 || i == 3) continue;
    sum = static_cast<uint16_t>(((sum & 1) ? 0x8000 : 0) + (sum >> 1) + set[i]);
  }
  return sum;
}

void storeChecksum(std::vector<uint8_t>& set) { putLittleEndian(set, 2, entrySetChecksum(set), 2); }

std::vector<uint8_t> fileSet(const FileSetSpec& spec) {
  // Rounds up at 15 UTF-16 units per name entry: 17 units give (17 + 14) / 15 = 2, so the whole
  // set has 4 entries, 128 bytes.
  const size_t nameEntries = (spec.name.size() + 14) / 15;
  std::vector<uint8_t> set((2 + nameEntries) * 32, 0);
  set[0] = 0x85;
  set[1] = static_cast<uint8_t>(1 + nameEntries);
  putLittleEndian(set, 4, spec.directory ? 0x10 : 0x20, 2);
  set[32] = 0xC0;
  set[33] = static_cast<uint8_t>(0x01 | (spec.noFatChain ? 0x02 : 0));
  set[35] = static_cast<uint8_t>(spec.name.size());
  putLittleEndian(set, 40, spec.validDataLength, 8);
  putLittleEndian(set, 52, spec.firstCluster, 4);
  putLittleEndian(set, 56, spec.dataLength, 8);
  for (size_t i = 0; i < spec.name.size(); ++i) {
    const size_t entry = 64 + (i / 15) * 32;
    set[entry] = 0xC1;
    putLittleEndian(set, entry + 2 + (i % 15) * 2, spec.name[i], 2);
  }
  for (size_t entry = 64; entry < set.size(); entry += 32) set[entry] = 0xC1;
  storeChecksum(set);
  if (spec.deleted)
    for (size_t entry = 0; entry < set.size(); entry += 32) set[entry] &= 0x7F;
  return set;
}

std::vector<uint8_t> tableEntry(uint8_t type, uint32_t firstCluster, uint64_t dataLength) {
  std::vector<uint8_t> entry(32, 0);
  entry[0] = type;
  putLittleEndian(entry, 20, firstCluster, 4);
  putLittleEndian(entry, 24, dataLength, 8);
  return entry;
}

}  // namespace exfattest
