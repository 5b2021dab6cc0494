#pragma once
// A bit-string field of the AVCHD database records: a fixed number of bits, held right-aligned and
// big-endian in ceil(width / 8) bytes whose unused top bits stay 0.
#include <array>
#include <cstdint>
#include <vector>

class BslbfBits {
 public:
  static constexpr uint32_t kMaxWidth = 128;

  uint32_t bitWidth() const { return m_bitWidth; }
  uint32_t byteCount() const { return m_byteCount; }
  const uint8_t* bytes() const { return m_bytes.data(); }

  // A field of at most 8 bits from one byte below 2^width.
  void set(uint8_t value);
  // Exactly byteCount() bytes whose first byte has no bit above the width.
  void set(const std::vector<uint8_t>& bytes);
  // The value of a one-byte field.
  uint8_t getByte() const;

  // Copies a field of the same width; other widths are refused.
  BslbfBits& operator=(const BslbfBits& other);

 protected:
  explicit BslbfBits(uint32_t bitWidth);
  BslbfBits(const BslbfBits& other) = default;
  ~BslbfBits() = default;

 private:
  uint32_t m_bitWidth;
  uint32_t m_byteCount;
  std::array<uint8_t, kMaxWidth / 8> m_bytes{};
};

template <uint32_t N>
class Bslbf : public BslbfBits {
  static_assert(N >= 1 && N <= kMaxWidth);

 public:
  Bslbf() : BslbfBits(N) {}
  Bslbf(uint8_t value) : BslbfBits(N) { set(value); }  // implicit: records take plain codes
  explicit Bslbf(const std::vector<uint8_t>& bytes) : BslbfBits(N) { set(bytes); }
  Bslbf(const Bslbf& other) = default;
  Bslbf& operator=(const Bslbf& other) = default;
  ~Bslbf() = default;
};
