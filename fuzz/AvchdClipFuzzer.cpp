// A stream file of any bytes analysed as the database rebuild analyses a restored stream: the
// recording rate, the program map table, the AVC and MVC picture parsers with their EP maps, and the
// presentation times and limits.
#include <cstddef>
#include <cstdint>

#include "avchd/DatabaseElement.h"
#include "fuzz/FuzzFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzzScratchPath("00001.MTS");
  writeFuzzFile(path, data, size);
  DatabaseElement element;
  ClipEntry clip;
  element.analyze(path, &clip);
  return 0;
}
