#pragma once
// Reading and patching card image files in tests.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A sparse image file of the given size.
void createImage(const std::string& path, uint64_t bytes);

std::vector<uint8_t> readBytes(const std::string& path, uint64_t offset, size_t length);
void writeBytes(const std::string& path, uint64_t offset, const std::vector<uint8_t>& bytes);

// A checksum of the whole file, to prove that nothing was written to a card.
std::string fileDigest(const std::string& path);

}  // namespace testsupport
