// Reads a card image through the sector stream in 64 KiB requests and compares the throughput with
// `dd bs=1M` reading the same image in the same run. A rescue reads a card that no cache holds, so
// each read starts from a dropped page cache where we may drop it (root); otherwise both read warm.
//
//   bench_sector_stream [IMAGE]   (without IMAGE, a 4 GiB image is made in the temporary folder)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/SequentialRead.h"
#include "bench/Timing.h"
#include "common/QzSectorStream.h"
#include "platform/Drives.h"

namespace {

constexpr uint64_t kImageBytes = 4ull << 30;
constexpr uint32_t kRequestBytes = 64 * 1024;
constexpr int kRounds = 3;

// Non-zero data, so that no file system can answer reads from holes.
void makeImage(const std::string& path) {
  const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  std::vector<unsigned char> chunk(1 << 20);
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<unsigned char>(i * 131 + 7);
  for (uint64_t done = 0; done < kImageBytes; done += chunk.size())
    if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) std::exit(1);
  close(fd);
}

void readWithStream(QzSectorStream& stream) {
  const uint32_t sectorSize = stream.getNumberOfBytesPerSector();
  const uint32_t sectorsPerRequest = kRequestBytes / sectorSize;
  std::vector<unsigned char> buffer(kRequestBytes);
  const uint64_t sectors = stream.available();
  for (uint64_t lba = 0; lba < sectors; lba += sectorsPerRequest)
    stream.ReadSector(buffer.data(), kRequestBytes, lba, sectorsPerRequest, true);
}

}  // namespace

int main(int argc, char** argv) {
  std::string image;
  std::filesystem::path made;
  if (argc > 1) {
    image = argv[1];
  } else {
    made = std::filesystem::temp_directory_path() / "halvomend-bench-card.img";
    image = made.string();
    std::printf("making a 4 GiB image in %s\n", image.c_str());
    makeImage(image);
  }
  const double bytes = static_cast<double>(std::filesystem::file_size(image));

  platform::DriveEntry drive;
  drive.letter = 'E';
  drive.volumePath = drive.diskPath = image;
  drive.image = true;
  platform::attachDrive(drive);
  QzSectorStream& stream = *QzSectorStream::GetInstance();
  stream.OpenDrive('E');

  const bool cold = dropPageCache();
  if (!cold) readWithDd(image);  // at least equally warm
  double bestDd = 1e30, bestStream = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    dropPageCache();
    bestDd = std::min(bestDd, secondsOf([&] { readWithDd(image); }));
    dropPageCache();
    bestStream = std::min(bestStream, secondsOf([&] { readWithStream(stream); }));
  }
  std::printf("reads from %s page cache, best of %d rounds each\n", cold ? "a dropped" : "a warm", kRounds);
  stream.CloseDrive();
  if (!made.empty()) std::filesystem::remove(made);

  const double mib = 1024.0 * 1024.0;
  std::printf("dd bs=1M:               %8.1f MiB/s\n", bytes / bestDd / mib);
  std::printf("sector stream (64 KiB): %8.1f MiB/s\n", bytes / bestStream / mib);
  std::printf("ratio stream / dd:      %8.2f (goal: at least 0.90)\n", bestDd / bestStream);
  return 0;
}
