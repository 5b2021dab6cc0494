/*
 * Joins folder and name in a fixed buffer, and turns a name into a single path component.
 */
#include "SafePath.h"

#include <cstring>

#include "ErrorCodes.h"
#include "LastError.h"

namespace platform {

bool combinePath(char* dest, size_t capacity, const char* folder, const char* name) {
  const size_t folderLength = std::strlen(folder);
  const size_t nameLength = std::strlen(name);
  // No separator is added, so folder must bring its own. With capacity 260, 259 characters fit
  // beside the NUL; at 260 dest stays untouched.
  if (capacity == 0 || folderLength + nameLength >= capacity) {
    setLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  std::memcpy(dest, folder, folderLength);
  std::memcpy(dest + folderLength, name, nameLength + 1);
  return true;
}

std::string folderSafeName(const std::string& name) {
  std::string safe = name;
  for (char& c : safe)
    if (c == '/' || c == '\\') c = '_';
  if (safe.empty() || safe == "." || safe == "..") safe.assign(safe.empty() ? 1 : safe.size(), '_');
  return safe;
}

}  // namespace platform
