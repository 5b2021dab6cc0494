#pragma once
// Packs the fields of one AVCHD database record into bytes, most significant bit first, with nested
// big-endian length fields that are filled in when their section is closed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "avchd/Bslbf.h"
#include "avchd/BslbfChar.h"
#include "avchd/DatabaseErrors.h"
#include "avchd/Uimsbf.h"
#include "common/QzException.h"

std::array<uint8_t, 4> bigEndian32(uint32_t value);
std::array<uint8_t, 8> bigEndian64(uint64_t value);

class DatabaseOutput {
 public:
  // Writes the low n bits of a big-endian byte string at a bit position; bits around them are kept.
  void writeBits(uint32_t n, uint32_t position, const uint8_t* source, size_t sourceSize);

  void writeUInt(uint32_t bitWidth, uint32_t value);
  void writeUInt(uint32_t bitWidth, uint16_t value) { writeUInt(bitWidth, uint32_t{value}); }
  void writeUInt(uint32_t bitWidth, uint8_t value) { writeUInt(bitWidth, uint32_t{value}); }
  template <uint32_t Width, typename T>
  void write(const Uimsbf<Width, T>& field) {
    writeUInt(Width, field.value);
  }
  void write(const BslbfBits& field);
  void writeChars(const BslbfCharField& field);
  // Appends the bytes of a section built in an output of its own.
  void append(const std::vector<uint8_t>& bytes);

  // Reserved bits, read as 0.
  void skipBits(uint32_t n);

  void beginLength(uint32_t width);
  void endLength();

  std::vector<uint8_t> getBytes() const {
    if (!m_openLengths.empty()) QZ_THROW(kErrorLengthOpen, 45);
    return m_bytes;
  }

  uint32_t bitLength() const { return m_bitLength; }

 private:
  void growTo(uint64_t bitEnd);

  std::vector<uint8_t> m_bytes;
  std::vector<std::pair<uint32_t, uint32_t>> m_openLengths;  // start bit and width, innermost last
  uint32_t m_bitLength = 0;
};
