/*
 * Gives the database tests a byte vector with readers for its integers, a hexadecimal notation for
 * expected bytes, and whole-file saving and loading. The integer readers go through at(), so an
 * offset past the end throws.
 */
#pragma once
// Reading big-endian fields out of written database bytes, and writing them into a test's folder.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace avchdtest {

using Bytes = std::vector<uint8_t>;

// Bytes 00 00 01 2C give 300. The casts come before the shifts, because a byte promoted to int
// could be shifted into the sign bit.
inline uint32_t be32(const Bytes& bytes, size_t offset) {
  return uint32_t{bytes.at(offset)} << 24 | uint32_t{bytes.at(offset + 1)} << 16 | uint32_t{bytes.at(offset + 2)} << 8 |
         bytes.at(offset + 3);
}

inline uint16_t be16(const Bytes& bytes, size_t offset) {
  return static_cast<uint16_t>(bytes.at(offset) << 8 | bytes.at(offset + 1));
}

// The range is not checked here: offset + length must not exceed the size.
inline Bytes slice(const Bytes& bytes, size_t offset, size_t length) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
               bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

// Hexadecimal text of that many zero bytes.
inline std::string zeros(size_t count) { return std::string(2 * count, '0'); }

// Bytes from hexadecimal text; spaces are ignored.
inline Bytes fromHex(const std::string& text) {
  Bytes bytes;
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != '\n') digits += c;
  // A last digit without a partner is dropped: "0A1" gives the single byte 0A.
  for (size_t i = 0; i + 1 < digits.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

inline void saveBytes(const std::string& path, const Bytes& bytes) {
  // The temporary stream is closed at the end of the statement, so the file can be read back at
  // once.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector.
inline Bytes loadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace avchdtest
