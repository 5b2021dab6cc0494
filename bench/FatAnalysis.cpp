// Analyses a large FAT32 card with the FAT12/16/32 engine and prints the analysis time against a
// plain sequential read of the same image (`dd bs=1M`), the peak memory of the analysis, and how
// the data-area scan read the card: its read calls against the runs of clusters it read.
//
//   bench_fat_analysis [IMAGE]
// Without IMAGE, a sparse 128 GiB FAT32 image with 32 KiB clusters holding 10,000 files in 100
// folders is made in the temporary folder with mkfs.fat and mcopy (and removed at the end). As root
// each read starts from a dropped page cache, as the rescue of a real card would.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/SequentialRead.h"
#include "bench/Shell.h"
#include "bench/Timing.h"
#include "common/QzSectorStream.h"
#include "fatrescue/BootRecordAnalysis.h"
#include "fatrescue/StdFATRescue.h"
#include "platform/Drives.h"

namespace {

constexpr uint64_t kImageBytes = 128ull << 30;
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr char kLetter = 'E';

// Files of 4 to 124 KiB with non-zero bytes, in folders of a hundred.
void makeFiles(const std::filesystem::path& folder) {
  constexpr size_t kSmallest = 4096;
  std::vector<char> bytes(124 << 10);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + 7);
  for (int f = 0; f < kFolders; ++f) {
    const auto sub = (folder / "F") += std::to_string(100 + f);
    std::filesystem::create_directories(sub);
    for (int i = 0; i < kFilesPerFolder; ++i) {
      const size_t size = kSmallest + static_cast<size_t>((f * kFilesPerFolder + i) * 7919) % (bytes.size() - kSmallest);
      std::ofstream(sub / ("IMG_" + std::to_string(1000 + i) + ".JPG"), std::ios::binary).write(bytes.data(), size);
    }
  }
}

void makeImage(const std::string& image, const std::filesystem::path& work) {
  std::printf("making a sparse 128 GiB FAT32 image with %d files in %s\n", kFolders * kFilesPerFolder, image.c_str());
  const int fd = open(image.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(kImageBytes)) != 0) std::exit(1);
  close(fd);
  runOrExit("mkfs.fat -F 32 -s 64 -S 512 '" + image + "' >/dev/null");
  const auto files = work / "DCIM";
  makeFiles(files);
  runOrExit("MTOOLS_SKIP_CHECK=1 mcopy -s -i '" + image + "' '" + files.string() + "' ::/");
  std::filesystem::remove_all(files);
}

long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  const auto work = std::filesystem::temp_directory_path() / "halvomend-bench-fat";
  std::string image;
  if (argc > 1) {
    image = argv[1];
  } else {
    std::filesystem::create_directories(work);
    image = (work / "card.img").string();
    makeImage(image, work);
  }

  platform::DriveEntry drive;
  drive.letter = kLetter;
  drive.volumePath = drive.diskPath = image;
  drive.image = true;
  platform::attachDrive(drive);
  QzSectorStream& stream = *QzSectorStream::GetInstance();
  stream.OpenDrive(kLetter);

  const bool cold = dropPageCache();
  const double ddSeconds = secondsOf([&] { readWithDd(image); });
  dropPageCache();
  const long peakBefore = peakKiB();
  std::shared_ptr<StdFATRescue> engine;
  E_RESCUE_LEVEL level = RESCUE_LEVEL_NONE;
  const double analysisSeconds = secondsOf([&] {
    auto mbr = std::make_shared<MBRData>();
    auto pbr = std::make_shared<PBRData>();
    auto bsr = std::make_shared<BSRData>();
    BootRecordAnalysis(&stream).analyzeFileSystem(mbr, pbr, bsr);
    engine = std::make_shared<StdFATRescue>(mbr, pbr);
    level = engine->analyzeRescueLevel();
  });
  const long peak = peakKiB();
  const auto scan = engine->getDataAreaScanStatistics();
  const size_t records = engine->getArchiveFileVector() ? engine->getArchiveFileVector()->size() : 0;
  stream.CloseDrive();
  if (argc <= 1) std::filesystem::remove_all(work);

  std::printf("reads from %s page cache\n", cold ? "a dropped" : "a warm");
  std::printf("rescue level %u, %zu files listed\n", static_cast<unsigned>(level), records);
  std::printf("dd bs=1M:                  %8.1f s\n", ddSeconds);
  std::printf("analysis:                  %8.1f s\n", analysisSeconds);
  std::printf("ratio analysis / dd:       %8.2f\n", analysisSeconds / ddSeconds);
  std::printf("peak memory:               %8.1f MiB (before the analysis %.1f MiB; goal: below 100)\n", peak / 1024.0,
              peakBefore / 1024.0);
  std::printf("data-area scan:            %8llu reads for %llu runs of clusters\n",
              static_cast<unsigned long long>(scan.reads), static_cast<unsigned long long>(scan.runs));
  return 0;
}
