#pragma once
// Splits a path into drive, folder, name and extension, accepting both '/' and '\' as separators.
// Every part is copied bounded and NUL-terminated; a part that does not fit is cut.
#include <cstddef>

namespace platform {

struct PathParts {
  static constexpr size_t kDrive = 3;
  static constexpr size_t kPart = 256;
  char drive[kDrive];
  char dir[kPart];
  char name[kPart];
  char ext[kPart];
};

void splitPath(const char* path, PathParts& parts);

}  // namespace platform
