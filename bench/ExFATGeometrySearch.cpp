// Times the exFAT analysis of a card whose boot sectors are gone, where the root directory, the
// up-case table and the FAT are searched for in the first 0.5 % of the card, and compares it with
// `dd bs=1M` reading that range once. The three searches read in 1 MiB blocks and each stops where
// it finds, so the analysis takes at most three such reads, not thousands of single-sector reads.
//
//   bench_exfat_geometry_search [IMAGE]   (without IMAGE, an 8 GiB card is formatted in the
//                                          temporary folder with mkfs.exfat; IMAGE is not changed:
//                                          its boot sectors are zeroed in a copy)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/SequentialRead.h"
#include "bench/Shell.h"
#include "bench/Timing.h"
#include "common/QzSectorStream.h"
#include "fatrescue/BootRecords.h"
#include "fatrescue/exfat/ExFATRescue.h"
#include "platform/Drives.h"

namespace {

constexpr int kRounds = 3;

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path card = std::filesystem::temp_directory_path() / "halvomend-bench-exfat.img";
  if (argc > 1) {
    runOrExit("cp --sparse=always '" + std::string(argv[1]) + "' '" + card.string() + "'");
  } else {
    std::printf("formatting an 8 GiB exFAT card in %s\n", card.c_str());
    runOrExit("truncate -s 8G '" + card.string() + "' && mkfs.exfat -c 32K '" + card.string() + "' >/dev/null");
  }
  runOrExit("dd if=/dev/zero of='" + card.string() + "' bs=512 count=1 conv=notrunc status=none");
  runOrExit("dd if=/dev/zero of='" + card.string() + "' bs=512 seek=12 count=1 conv=notrunc status=none");

  platform::DriveEntry drive;
  drive.letter = 'E';
  drive.volumePath = drive.diskPath = card.string();
  drive.image = true;
  platform::attachDrive(drive);
  QzSectorStream& stream = *QzSectorStream::GetInstance();
  stream.OpenDrive('E');
  const uint64_t searched = static_cast<uint64_t>(static_cast<double>(stream.available() - 1) * 0.005) * 512;

  const bool cold = dropPageCache();
  double bestAnalysis = 1e30, bestDd = 1e30;
  uint32_t level = 0;
  for (int round = 0; round < kRounds; ++round) {
    dropPageCache();
    bestDd = std::min(bestDd, secondsOf([&] {
                        runOrExit("dd if='" + card.string() + "' of=/dev/null bs=1M count=" +
                                  std::to_string(searched >> 20) + " status=none");
                      }));
    dropPageCache();
    bestAnalysis = std::min(bestAnalysis, secondsOf([&] {
                              ExFATRescue engine(std::make_shared<MBRData>(), std::make_shared<BSRData>());
                              level = engine.analyzeRescueLevel();
                            }));
  }
  stream.CloseDrive();
  std::filesystem::remove(card);

  std::printf("searched range: %.1f MiB, rescue level %u, best of %d rounds each from a %s page cache\n",
              searched / 1048576.0, level, kRounds, cold ? "dropped" : "warm");
  std::printf("dd bs=1M over the range:  %8.3f s\n", bestDd);
  std::printf("analysis without boot:    %8.3f s\n", bestAnalysis);
  std::printf("ratio analysis / dd:      %8.2f (goal: at most 3)\n", bestAnalysis / bestDd);
  return 0;
}
