/*
 * Cuts text to a fixed buffer by backing up over UTF-8 continuation bytes to the start of a
 * character.
 */
#include "common/BoundedText.h"

#include <cstring>

namespace {
bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }
}

// Reads text[length] itself, so that byte must be readable too.
size_t characterBoundaryAtOrBefore(const char* text, size_t length) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  if (bytes[length] == '\0' || !isContinuationByte(bytes[length])) return length;
  size_t cut = length;
  while (cut > 0 && isContinuationByte(bytes[cut])) --cut;
  return cut;
}

void copyBoundedText(char* dest, size_t capacity, const char* source) {
  if (capacity == 0) return;
  if (!source) {
    dest[0] = '\0';
    return;
  }
  size_t length = strnlen(source, capacity);
  // With capacity 3, the bytes 61 C3 A9 are cut at 2, then at 1, leaving 61.
  if (length >= capacity) length = characterBoundaryAtOrBefore(source, capacity - 1);
  std::memmove(dest, source, length);
  dest[length] = '\0';
}
