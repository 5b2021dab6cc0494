// A TIFF candidate of any bytes on a card in memory, as a run of sectors and as chains in both orders:
// the walk, the maker rule, the raw-data record and the JPEG fallback, with the reads they make.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/FuzzCard.h"
#include "fuzz/FuzzChain.h"
#include "plugins/tiff/ZarnTiffRescue.h"

namespace {

constexpr uint32_t kSectorSize = 512;
constexpr uint64_t kSectors = 512;
constexpr uint64_t kFileLBA = 16;
constexpr uint32_t kSectorsPerCluster = 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t length = putOnFuzzCard(kSectors * kSectorSize, 0xA5, kFileLBA * kSectorSize, data,
                                      std::min<size_t>(size, (kSectors - kFileLBA) * kSectorSize / 2));
  const uint64_t sectors = std::max<uint64_t>(1, (length + kSectorSize - 1) / kSectorSize);

  ZarnTiffRescue plugin;
  auto run = std::make_shared<QZ_FILE_FORMAT_INFO>();
  run->startLBA = kFileLBA;
  run->endLBA = kFileLBA + sectors - 1;
  run->bytesPerSector = kSectorSize;
  FileFormatInfoVector runs{run};
  plugin.analyzeFromSector(runs);

  // The file's clusters in the order they lie on the card, then backwards, so that the walk also
  // meets the file's bytes in another order.
  const uint32_t clusters = static_cast<uint32_t>((sectors + kSectorsPerCluster - 1) / kSectorsPerCluster);
  for (const bool backwards : {false, true}) {
    FileFormatClusterInfoVector chains{fuzzChain({kFileLBA, kSectorsPerCluster, kSectorSize, 0}, clusters, backwards)};
    plugin.analyzeFromCluster(chains);
  }
  return 0;
}
