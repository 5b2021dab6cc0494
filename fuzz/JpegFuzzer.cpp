// A JPEG candidate of any bytes on a card in memory, as a run of sectors and as chains in both orders:
// the header walk, the end-of-image search, the thumbnail rebuild and the multi-picture index, with
// the reads they make, and the restore of every file that only the plug-in can write.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/QzException.h"
#include "fuzz/FuzzCard.h"
#include "fuzz/FuzzChain.h"
#include "fuzz/FuzzFiles.h"
#include "plugins/jpg/ZarnJpgRescue.h"

namespace {

constexpr uint32_t kSectorSize = 512;
constexpr uint64_t kSectors = 1024;
constexpr uint64_t kFileLBA = 16;
constexpr uint32_t kSectorsPerCluster = 2;

const std::string& restorePath() {
  static const std::string path = fuzzScratchPath("restored.jpg");
  return path;
}

// A restore of bytes it cannot rebuild raises; that is an answer, not a finding.
template <class Restore>
void restoreQuietly(Restore restore) {
  try {
    restore();
  } catch (const QzIOException&) {
  }
}

void analyzeChain(ZarnJpgRescue& plugin, uint32_t clusters, bool backwards) {
  FileFormatClusterInfoVector chains{fuzzChain({kFileLBA, kSectorsPerCluster, kSectorSize, kSectors}, clusters, backwards)};
  FATTableInfo* table = chains.front()->fatTableInfo.get();
  if (plugin.analyzeFromCluster(chains) == 1)
    for (const auto& found : chains)
      if (found->restoreByPlugin)
        restoreQuietly([&] {
          plugin.restoreSpecialFileFromCluster(table, found->startLBA, found->startOffset, found->clusters.get(),
                                               restorePath().c_str(), found->fileSize);
        });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t length = putOnFuzzCard(kSectors * kSectorSize, 0, kFileLBA * kSectorSize, data,
                                      std::min<size_t>(size, (kSectors - kFileLBA) * kSectorSize / 2));
  const uint64_t sectors = std::max<uint64_t>(1, (length + kSectorSize - 1) / kSectorSize);

  ZarnJpgRescue plugin;
  auto run = std::make_shared<QZ_FILE_FORMAT_INFO>();
  run->startLBA = kFileLBA;
  run->endLBA = kFileLBA + 2 * sectors;
  run->lastSector = kSectors;
  run->bytesPerSector = kSectorSize;
  FileFormatInfoVector runs{run};
  if (plugin.analyzeFromSector(runs) == 1)
    for (const auto& found : runs)
      if (found->restoreByPlugin)
        restoreQuietly([&] {
          plugin.restoreSpecialFileFromSector(found->startLBA, found->startOffset, found->endLBA,
                                              restorePath().c_str(), found->fileSize);
        });

  // The file's clusters in the order they lie on the card, then backwards, so that the walk also
  // meets the file's bytes in another order.
  const uint32_t clusters = static_cast<uint32_t>((sectors + kSectorsPerCluster - 1) / kSectorsPerCluster);
  for (const bool backwards : {false, true}) analyzeChain(plugin, clusters, backwards);
  return 0;
}
