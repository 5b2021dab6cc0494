// Prints what the FAT12/16/32 engine finds on an image, or what The Sleuth Kit reads there, in one
// listing format, so that the two compare with diff:
//   diff <(fat_listing card.img) <(fat_listing --sleuthkit card.img 8192)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/QzException.h"
#include "tests/fatrescue/EngineRun.h"
#include "tests/fatrescue/Listing.h"

int main(int argc, char** argv) {
  const bool sleuthKit = argc > 1 && std::string(argv[1]) == "--sleuthkit";
  const int first = sleuthKit ? 2 : 1;
  if (argc <= first) {
    std::fprintf(stderr, "usage: %s [--sleuthkit] IMAGE [START SECTOR]\n", argv[0]);
    return 2;
  }
  const std::string image = argv[first];
  if (sleuthKit) {
    const uint64_t start = argc > first + 1 ? std::strtoull(argv[first + 1], nullptr, 10) : 0;
    std::fputs(fattest::formatListing(fattest::sleuthKitFiles(image, start)).c_str(), stdout);
    return 0;
  }
  try {
    const auto run = fattest::runEngine(image);
    std::fprintf(stderr, "rescue level %u, %zu records\n", static_cast<unsigned>(run.level), run.records.size());
    std::fputs(fattest::formatListing(fattest::engineFiles(run.records)).c_str(), stdout);
  } catch (const QzIOException& error) {
    std::fprintf(stderr, "%s (%lu, %s line %lu)\n", error.toString(), error.getErrorCode(), error.getErrorFileName(),
                 error.getErrorLineNo());
    return 1;
  }
  return 0;
}
