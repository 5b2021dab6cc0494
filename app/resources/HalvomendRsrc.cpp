// The stand-in for the language resource library: the English texts and the step pictures.
#include "app/resources/HalvomendRsrc.h"

#include "app/resources/Strings.h"

const char* HalvomendRsrcString(unsigned id) {
  for (std::size_t i = 0; i < kStringCount; ++i) {
    if (kStrings[i].id == id) return kStrings[i].text;
  }
  return nullptr;
}

const unsigned char* HalvomendRsrcBitmap(unsigned id, std::size_t* size) {
  for (std::size_t i = 0; i < kBitmapCount; ++i) {
    if (kBitmaps[i].id != id) continue;
    *size = kBitmaps[i].size;
    return kBitmaps[i].data;
  }
  return nullptr;
}
