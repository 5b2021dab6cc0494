// A TIFF candidate of any bytes on a card in memory, as a run of sectors and as a scattered chain:
// the walk, the maker rule, the raw-data record and the JPEG fallback, with the reads they make.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "fatrescue/FATTableInfo.h"
#include "fuzz/FuzzCard.h"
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

  // The file's clusters in the order they lie on the card, or (by the first byte) backwards, so that
  // the walk meets the file's bytes in another order.
  auto table = std::make_shared<FATTableInfo>(nullptr, kFileLBA, kSectorsPerCluster, kSectorSize);
  auto chain = std::make_shared<QZ_FILE_FORMAT_CLUSTER_INFO>();
  const uint32_t clusters = static_cast<uint32_t>((sectors + kSectorsPerCluster - 1) / kSectorsPerCluster);
  const bool backwards = size > 0 && (data[0] & 1);
  for (uint32_t i = 0; i < clusters; ++i) chain->clusters->push_back(2 + (backwards ? clusters - 1 - i : i));
  chain->startLBA = table->convertClusterToLBA(chain->clusters->front());
  chain->bytesPerSector = kSectorSize;
  chain->fatTableInfo = table;
  FileFormatClusterInfoVector chains{chain};
  plugin.analyzeFromCluster(chains);
  return 0;
}
