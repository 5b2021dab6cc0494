#pragma once
// Reads the bits of a collected NAL unit, most significant first, with the Exp-Golomb codes of
// H.264. Every read stays within the bytes; a read past them, or a code of 64 or more leading zero
// bits, fails and leaves the reader failed.
#include <cstddef>
#include <cstdint>

namespace avchd {

// The NAL unit types the picture parsers look at.
inline constexpr uint8_t kNalIdrSlice = 5;
inline constexpr uint8_t kNalSei = 6;
inline constexpr uint8_t kNalSps = 7;
inline constexpr uint8_t kNalPps = 8;
inline constexpr uint8_t kNalDelimiter = 9;
inline constexpr uint8_t kNalSubsetSps = 15;
inline constexpr uint8_t kNalSliceExtension = 20;
inline constexpr uint8_t kNalDependencyDelimiter = 24;

class NalBitReader {
 public:
  NalBitReader(const uint8_t* bytes, size_t size, size_t bytePosition = 0)
      : m_bytes(bytes), m_size(size), m_bit(uint64_t{bytePosition} * 8) {}

  bool readBit(uint32_t& bit);
  bool readBits(uint32_t count, uint64_t& value);  // count up to 64
  bool skipBits(uint64_t count);
  bool readUe(uint64_t& value);
  bool readSe(int64_t& value);
  void alignToByte() { m_bit = (m_bit + 7) / 8 * 8; }

  size_t bytePosition() const { return static_cast<size_t>((m_bit + 7) / 8); }

 private:
  const uint8_t* m_bytes;
  size_t m_size;
  uint64_t m_bit;
};

// The head of an SEI message: its payload type and where its payload lies, cut to the bytes there are.
struct SeiMessageHead {
  uint64_t payloadType;
  size_t payloadOffset;
  size_t payloadSize;
};
bool readSeiMessageHead(const uint8_t* bytes, size_t size, SeiMessageHead& head);

}  // namespace avchd
