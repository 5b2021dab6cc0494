/*
 * Cuts a path at its last separator and at the last dot after it, so the four parts put end to end
 * give the path back unless one was cut.
 */
#include "PathSplit.h"

#include <cctype>
#include <cstring>

namespace platform {

namespace {

void copyBounded(char* dest, size_t capacity, const char* begin, const char* end) {
  size_t length = static_cast<size_t>(end - begin);
  if (length >= capacity) length = capacity - 1;
  std::memcpy(dest, begin, length);
  dest[length] = '\0';
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

void splitPath(const char* path, PathParts& parts) {
  // Zeroing first leaves every part an empty string for a null path.
  std::memset(&parts, 0, sizeof parts);
  if (!path) return;
  const char* cursor = path;
  if (std::isalpha(static_cast<unsigned char>(cursor[0])) && cursor[1] == ':') {
    copyBounded(parts.drive, PathParts::kDrive, cursor, cursor + 2);
    cursor += 2;
  }
  const char* end = cursor + std::strlen(cursor);
  const char* nameStart = cursor;
  for (const char* p = cursor; p < end; ++p)
    if (isSeparator(*p)) nameStart = p + 1;
  copyBounded(parts.dir, PathParts::kPart, cursor, nameStart);
  const char* dot = nullptr;
  // The search starts at the name, so a dot in a folder does not count: C:\a.b\c.tar.gz gives C:,
  // \a.b\, c.tar and .gz.
  for (const char* p = nameStart; p < end; ++p)
    if (*p == '.') dot = p;
  const char* nameEnd = dot ? dot : end;
  copyBounded(parts.name, PathParts::kPart, nameStart, nameEnd);
  copyBounded(parts.ext, PathParts::kPart, nameEnd, end);
}

}  // namespace platform
