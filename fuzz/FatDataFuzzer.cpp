// One FAT copy decoded from any bytes, in each width, then every query and the orphan-chain collector.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fatrescue/FATData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const uint32_t kTypes[] = {FAT_TYPE_FAT12, FAT_TYPE_FAT16, FAT_TYPE_FAT32, FAT_TYPE_EXFAT};
  FATData fat;
  fat.load(data + 1, size - 1, kTypes[data[0] % 4]);
  const uint32_t count = fat.getCount();
  for (uint32_t c = 0; c < count + 2; ++c) {
    fat.getEntry(c);
    fat.isUsed(c);
    fat.isEndOfChain(c);
    fat.isBad(c);
    fat.hasNext(c);
    fat.isChainHead(c);
  }
  fat.hasAllocations(count / 2 + data[0]);
  std::vector<uint8_t> used(count / 2 + 1, 0);
  std::vector<std::shared_ptr<ClusterList>> chains;
  fat.collectChains(used, count + 1, chains);
  return 0;
}
