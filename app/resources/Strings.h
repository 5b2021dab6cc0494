#pragma once
// The tables inside the stand-in resource library.
#include <cstddef>

struct StringEntry {
  unsigned id;
  const char* text;  // UTF-8
};

struct BitmapEntry {
  unsigned id;
  const unsigned char* data;  // a PNG file
  std::size_t size;
};

extern const StringEntry kStrings[];
extern const std::size_t kStringCount;
extern const BitmapEntry kBitmaps[];  // made by the build from the drawn pictures
extern const std::size_t kBitmapCount;
