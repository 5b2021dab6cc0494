#pragma once
// A character field of the AVCHD database records: a fixed number of 8-bit characters, zero-filled
// after the text, kept NUL-terminated.
#include <cstdint>
#include <vector>

class BslbfCharField {
 public:
  uint32_t length() const { return m_length; }
  const char* chars() const { return m_chars.data(); }

  // Text of at most length() characters; the rest of the field becomes zero.
  void set(const char* text);

  // Copies a field of the same length; other lengths are refused.
  BslbfCharField& operator=(const BslbfCharField& other);

 protected:
  explicit BslbfCharField(uint32_t length) : m_length(length), m_chars(length + 1, '\0') {}
  BslbfCharField(const BslbfCharField& other) = default;
  ~BslbfCharField() = default;

 private:
  uint32_t m_length;
  std::vector<char> m_chars;
};

template <uint32_t N>
class BslbfChar : public BslbfCharField {
 public:
  BslbfChar() : BslbfCharField(N) {}
  explicit BslbfChar(const char* text) : BslbfCharField(N) { set(text); }
  BslbfChar(const BslbfChar& other) = default;
  BslbfChar& operator=(const BslbfChar& other) = default;
  ~BslbfChar() = default;
};
