/*
 * Encodes UTF-16 as UTF-8 and upper-cases ASCII letters, with no locale or shared state involved.
 */
#include "platform/CodePage.h"

#include <cstdint>

namespace platform {

namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The lead byte's high bits tell the sequence's length and each further byte carries six bits:
// U+00E9 becomes C3 A9.
void appendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

}  // namespace

std::string wideToAnsi(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      // In hexadecimal, the pair D83D DE00 gives 10000 + F400 + 200 = 1F600, written as F0 9F 98
      // 80.
      appendUtf8(out, 0x10000 + ((unit - 0xD800u) << 10) + (text[i + 1] - 0xDC00u));
      // The pair's second half is used up; read again, it would add a '?'.
      ++i;
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      out += '?';
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

std::string ansiUpperCase(std::string_view text) {
  std::string out(text);
  // The bytes of a multi-byte character are 0x80 or above, so none can match a letter here.
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace platform
