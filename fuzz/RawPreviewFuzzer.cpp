// Any bytes as a RAW file restored for a preview: the walk of its IFD chain and SubIFDs and the
// choice of its largest JPEG, which must end, and may choose only a picture that lies in the file.
#include <cstdint>
#include <cstdio>

#include "app/preview/RawPreviewFinder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!file) return 0;
  RawPreviewFinder finder;
  uint32_t length = 0;
  if (finder.FindLargestJpeg(file, &length) && (length == 0 || finder.jpegOffset + length > size)) __builtin_trap();
  if (finder.Records().size() > RawPreviewFinder::kMaxIfds) __builtin_trap();
  std::fclose(file);
  return 0;
}
