// Runs the carving scan over a FAT32 card the way a rescue does (the file-system analysis first, its
// skip table flagging what intact files hold) and prints the scan's time against a plain sequential
// read of the same image (`dd bs=1M`), and its read calls against the runs of free clusters it read.
// The whole carving pass (check of the listed files, scan, extraction into the work archive) is
// timed as well, once with the analysis's list and once without it, as after a format, when every
// deleted picture is a hit that is sized along the free clusters up to the card's end.
//
//   bench_carving_scan [IMAGE]
// Without IMAGE, a sparse 4 GiB FAT32 image with 32 KiB clusters is made in the temporary folder:
// 300 camera-like JPEG files (ImageMagick pictures given EXIF by exiftool, JFIF removed), every
// second one deleted again; it is removed at the end. As root each read starts from a dropped page
// cache, as the rescue of a real card would.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/CameraCard.h"
#include "bench/CountedImage.h"
#include "bench/SequentialRead.h"
#include "bench/Timing.h"
#include "common/QzSectorStream.h"
#include "controller/CarvingScan.h"
#include "controller/FileFormatRescue.h"
#include "controller/SkipClusterMap.h"
#include "fatrescue/BootRecordAnalysis.h"
#include "fatrescue/StdFATRescue.h"

namespace {

constexpr uint64_t kImageBytes = 4ull << 30;
constexpr int kPictures = 300;
constexpr char kLetter = 'E';

// The runs of free clusters from 2 to the last one the scan reads.
uint64_t freeRuns(const SkipClusterMap& skip, uint32_t lastCluster) {
  uint64_t runs = 0;
  for (uint32_t cluster = skip.nextFree(2, lastCluster + 1); cluster <= lastCluster;
       cluster = skip.nextFree(skip.nextSkipped(cluster, lastCluster + 1), lastCluster + 1))
    ++runs;
  return runs;
}

}  // namespace

int main(int argc, char** argv) {
  const auto work = std::filesystem::temp_directory_path() / "halvomend-bench-carving";
  std::filesystem::create_directories(work);
  const std::string image = imageOrCameraCard(argc, argv, work, kImageBytes, kPictures);

  const auto counted = attachCountedImage(kLetter, image);
  QzSectorStream& stream = *QzSectorStream::GetInstance();
  stream.OpenDrive(kLetter);

  auto mbr = std::make_shared<MBRData>();
  auto pbr = std::make_shared<PBRData>();
  auto bsr = std::make_shared<BSRData>();
  BootRecordAnalysis(&stream).analyzeFileSystem(mbr, pbr, bsr);
  StdFATRescue fat(mbr, pbr);
  const E_RESCUE_LEVEL level = fat.analyzeRescueLevel();
  if (level == RESCUE_LEVEL_NONE || !fat.getSkipFATTableInfo()) {
    std::fprintf(stderr, "the card has no usable file system\n");
    return 1;
  }
  const uint64_t last = fat.getAvailableLastSector();
  const uint32_t bps = stream.getDefaultNumberOfBytesPerSector();

  FileFormatRescue engine;
  for (size_t i = 0; i < engine.getNumberOfPlugins(); ++i) engine.getPlugin(i).instance->setDriveLetter(kLetter);

  const bool cold = dropPageCache();
  const double ddSeconds = secondsOf([&] { readWithDd(image); });

  const auto table = std::make_shared<FATTableInfo>(*fat.getSkipFATTableInfo());
  const SkipClusterMap skip(table);
  const uint32_t lastCluster =
      std::min(table->convertLBAToCluster(last - table->getSectorPerCluster()), table->getFATNumberOfIndex() - 1);
  std::atomic<int> cancel{0}, progress{0};
  std::vector<CarvingHit> hits;
  dropPageCache();
  counted->clear();
  const auto record = engine.newScanRecord();
  const double scanSeconds =
      secondsOf([&] { CarvingScan(stream, *record, cancel, progress).scanClusters(*table, skip, last, bps, hits); });
  const uint64_t scanReads = counted->reads();

  const auto carvingPass = [&](std::shared_ptr<ArchiveFileVector> listed, size_t& carved) {
    engine.setDriveLetter(kLetter);
    engine.setCancel(0);
    engine.setArchiveFolder(work.string() + "/");
    engine.setFATTableInfo(std::make_shared<FATTableInfo>(*fat.getSkipFATTableInfo()));
    engine.setFatFileVector(std::move(listed));
    engine.setLastSector(last);
    dropPageCache();
    const double seconds = secondsOf([&] { engine.run(); });
    carved = engine.getArchiveFileVector()->size();
    return seconds;
  };
  size_t carvedWithList = 0, carvedWithoutList = 0;
  const double passSeconds = carvingPass(fat.getArchiveFileVector(), carvedWithList);
  const double unlistedSeconds = carvingPass(nullptr, carvedWithoutList);
  stream.CloseDrive();
  if (argc <= 1) std::filesystem::remove_all(work);

  std::printf("reads from %s page cache; %zu plug-ins, %zu hits\n", cold ? "a dropped" : "a warm",
              engine.getNumberOfPlugins(), hits.size());
  std::printf("dd bs=1M:                  %8.2f s\n", ddSeconds);
  std::printf("carving scan:              %8.2f s\n", scanSeconds);
  std::printf("ratio scan / dd:           %8.2f\n", scanSeconds / ddSeconds);
  std::printf("scan reads:                %8llu read calls for %llu runs of free clusters\n",
              static_cast<unsigned long long>(scanReads), static_cast<unsigned long long>(freeRuns(skip, lastCluster)));
  std::printf("carving pass with list:    %8.2f s (ratio to dd %.2f), %zu files carved or re-cut\n", passSeconds,
              passSeconds / ddSeconds, carvedWithList);
  std::printf("carving pass without list: %8.2f s (ratio to dd %.2f), %zu files carved\n", unlistedSeconds,
              unlistedSeconds / ddSeconds, carvedWithoutList);
  return 0;
}
