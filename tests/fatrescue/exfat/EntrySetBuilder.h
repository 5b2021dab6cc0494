#pragma once
// Builds exFAT directory entries byte by byte for the tests, independently of the code under test.
#include <cstdint>
#include <string>
#include <vector>

namespace exfattest {

struct FileSetSpec {
  std::u16string name = u"FILE.JPG";
  uint32_t firstCluster = 10;
  uint64_t dataLength = 5000;
  uint64_t validDataLength = 5000;
  bool noFatChain = true;
  bool directory = false;
  bool deleted = false;
};

// A file entry set as a formatter writes it, SetChecksum included. Deleting it afterwards (deleted)
// clears bit 7 of each type byte and leaves the checksum as it was.
std::vector<uint8_t> fileSet(const FileSetSpec& spec);

// The entry-set checksum of the exFAT specification over a set in its in-use form.
uint16_t entrySetChecksum(const std::vector<uint8_t>& set);
void storeChecksum(std::vector<uint8_t>& set);

// An allocation bitmap (0x81) or up-case table (0x82) entry.
std::vector<uint8_t> tableEntry(uint8_t type, uint32_t firstCluster, uint64_t dataLength);

void putLittleEndian(std::vector<uint8_t>& bytes, size_t offset, uint64_t value, size_t width);

}  // namespace exfattest
