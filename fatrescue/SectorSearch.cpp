#include "fatrescue/SectorSearch.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "platform/ErrorCodes.h"

namespace {

constexpr uint32_t kSearchBlockBytes = 1 << 20;

bool cardHasGone(unsigned long code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_NOT_READY; }

// Reads count sectors into block; false when they could not be read as one transfer.
bool readBlock(const QzSectorStream& stream, unsigned char* block, uint32_t sectorSize, uint64_t lba, uint32_t count) {
  try {
    stream.ReadSector(block, count * sectorSize, lba, count, false);
    return true;
  } catch (const QzIOException& error) {
    if (cardHasGone(error.getErrorCode())) throw;
    return false;
  }
}

}  // namespace

bool searchSectors(const QzSectorStream& stream, uint64_t first, uint64_t end, const std::atomic<int>& cancel,
                   const SectorTest& test, uint64_t& found) {
  const uint32_t sectorSize = stream.getDefaultNumberOfBytesPerSector();
  if (sectorSize == 0) return false;
  const uint32_t blockSectors = kSearchBlockBytes / sectorSize;
  std::vector<unsigned char> block(kSearchBlockBytes);
  for (uint64_t lba = first; lba < end; lba += blockSectors) {
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(blockSectors, end - lba));
    const bool whole = readBlock(stream, block.data(), sectorSize, lba, count);
    for (uint32_t k = 0; k < count; ++k) {
      if (cancel) return false;
      unsigned char* sector = block.data() + static_cast<size_t>(k) * sectorSize;
      if (!whole && !readBlock(stream, sector, sectorSize, lba + k, 1)) continue;
      if (test(lba + k, sector)) {
        found = lba + k;
        return true;
      }
    }
  }
  return false;
}
