// One exFAT directory from any bytes: its index, every entry set checked both ways, with its names,
// alias and fields, and the bitmap and up-case entries.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fatrescue/exfat/AllocationBitmapData.h"
#include "fatrescue/exfat/DirectoryEntryDataManagerEx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DirectoryEntryDataManagerEx directory;
  directory.setData(1, static_cast<uint32_t>(size), std::vector<uint8_t>(data, data + size));
  directory.isRootDirectory();
  DirectoryEntryDataControlEx set;
  for (uint32_t index = 0; directory.getEntrySet(index, set); ++index) {
    for (int lenient = 0; lenient < 2; ++lenient) {
      DirectoryEntryDataControlEx copy = set;
      copy.check(lenient);
      copy.getLongFileName();
      copy.getShortFileName();
      copy.getFirstCluster();
      copy.getDataLength();
      copy.getValidDataLength();
      copy.isFatChain();
      copy.isDirectory();
    }
  }
  if (directory.getAllocationBitmapEntry(set)) {
    AllocationBitmapData bitmap;
    bitmap.setBitmap(std::vector<uint8_t>(data, data + size));
    bitmap.setLastCluster(set.getFirstCluster());
    bitmap.isAllocatedClusters({set.getFirstCluster(), static_cast<uint32_t>(set.getDataLength())});
  }
  directory.getUpcaseTableEntry(set);
  return 0;
}
