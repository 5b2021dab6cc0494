// Sizes a 10 MB JPEG laid out as a fragmented cluster chain (32 KiB clusters in runs of eight) and
// compares the time with a plain sequential read of the same image through the sector stream in
// 64 KiB requests. Chain reads take one transfer per run of sectors, so the ratio stays near 1.
//
//   bench_jpg_chain_sizing
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "bench/Timing.h"
#include "common/QzSectorStream.h"
#include "fatrescue/FATTableInfo.h"
#include "platform/Drives.h"
#include "plugins/jpg/ZarnJpgRescue.h"

namespace {

constexpr uint32_t kSectorSize = 512;
constexpr uint32_t kSectorsPerCluster = 64;
constexpr uint32_t kClusterBytes = kSectorSize * kSectorsPerCluster;
constexpr uint32_t kRunClusters = 8;
constexpr uint64_t kDataStart = 2048;
constexpr size_t kPictureBytes = 10 << 20;
constexpr uint32_t kRequestBytes = 64 * 1024;
constexpr int kRounds = 5;

// SOI, a small EXIF segment, the tables, and entropy-coded data without a marker, then EOI.
std::vector<unsigned char> makePicture() {
  // The EXIF segment length 0x10 is 16: 2 length bytes, 6 for the Exif identifier and 8 for the
  // TIFF header. The table length 0x43 is 67: 2 length bytes, the zero byte here and the 64 values
  // added next.
  std::vector<unsigned char> picture{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x10, 'E', 'x', 'i', 'f', 0, 0,
                                     'M', 'M', 0, 42, 0, 0, 0, 8, 0xFF, 0xDB, 0x00, 0x43, 0};
  picture.resize(picture.size() + 64, 1);
  for (unsigned char marker : {0xC0, 0xC4, 0xDA}) {
    // Length 8 covers its own 2 bytes and the 6 filler bytes that follow.
    picture.insert(picture.end(), {0xFF, marker, 0x00, 0x08});
    picture.resize(picture.size() + 6, 1);
  }
  // The fixed seed gives the same picture on each run. The remainder by 0xFF lies in 0 to 254, so
  // no 0xFF byte can start a marker before the EOI.
  std::mt19937 random(1);
  while (picture.size() < kPictureBytes - 2) picture.push_back(static_cast<unsigned char>(random() % 0xFF));
  picture.insert(picture.end(), {0xFF, 0xD9});
  return picture;
}

// Runs of eight clusters, each pair of runs swapped, with a free cluster between runs.
ClusterList chainFor(size_t clusters) {
  ClusterList chain;
  for (size_t i = 0; i < clusters; ++i) {
    const size_t run = i / kRunClusters;
    // Runs 0, 1, 2, 3 go to places 1, 0, 3, 2, so the chain jumps both forward and backward on the
    // card.
    const size_t placed = run % 2 == 0 ? run + 1 : run - 1;
    // Each place spans nine clusters, eight used and one free. The chain starts with clusters 11
    // to 18, goes back to 2 to 9, then on to 29; cluster 10 stays free.
    chain.push_back(static_cast<uint32_t>(2 + placed * (kRunClusters + 1) + i % kRunClusters));
  }
  return chain;
}

void readSequentially(const QzSectorStream& stream, uint64_t sectors) {
  std::vector<unsigned char> buffer(kRequestBytes);
  const uint32_t perRequest = kRequestBytes / kSectorSize;
  // Steps by 128 sectors, gaps between the runs included, so this baseline reads the image in
  // ascending order.
  for (uint64_t lba = 0; lba < sectors; lba += perRequest)
    stream.ReadSector(buffer.data(), kRequestBytes, lba, perRequest, true);
}

}  // namespace

int main() {
  const std::filesystem::path image = std::filesystem::temp_directory_path() / "halvomend-bench-jpg-chain.img";
  const auto picture = makePicture();
  // The picture fills exactly 320 clusters of 32768 bytes, so the chain gets 321 and its last
  // cluster receives no picture data.
  const ClusterList chain = chainFor(picture.size() / kClusterBytes + 1);
  // The FAT entries stay empty: the chain is handed over in candidate->clusters, and main uses the
  // table to turn clusters into sectors.
  auto table = std::make_shared<FATTableInfo>(std::make_shared<FATDataVector>(), kDataStart, kSectorsPerCluster, kSectorSize);
  uint64_t sectors = 0;
  {
    // The inner scope closes the stream, so the image is fully written before the drive is opened.
    std::ofstream out(image, std::ios::binary | std::ios::trunc);
    for (size_t i = 0; i < chain.size(); ++i) {
      const uint64_t lba = table->convertClusterToLBA(chain[i]);
      const size_t from = i * kClusterBytes;
      // For the last cluster from equals the picture's size, which makes this 0 rather than an
      // underflow.
      const size_t bytes = std::min<size_t>(kClusterBytes, picture.size() - from);
      out.seekp(static_cast<std::streamoff>(lba * kSectorSize));
      out.write(reinterpret_cast<const char*>(picture.data() + from), static_cast<std::streamsize>(bytes));
      sectors = std::max(sectors, lba + kSectorsPerCluster);
    }
    // Extends the image to the end of its highest cluster. That is the empty last one, 371, so the
    // zero byte overwrites no picture data; another picture size can put a full cluster there.
    out.seekp(static_cast<std::streamoff>(sectors * kSectorSize - 1));
    out.put(0);
  }

  platform::DriveEntry drive;
  drive.letter = 'E';
  drive.volumePath = drive.diskPath = image.string();
  drive.image = true;
  platform::attachDrive(drive);
  QzSectorStream& stream = *QzSectorStream::GetInstance();
  stream.OpenDrive('E');

  ZarnJpgRescue plugin;
  uint64_t size = 0;
  double bestRead = 1e30, bestSizing = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    bestRead = std::min(bestRead, secondsOf([&] { readSequentially(stream, sectors); }));
    bestSizing = std::min(bestSizing, secondsOf([&] {
                            // A fresh candidate each round keeps the size found in one round out
                            // of the next. Setting it up is part of the measured time.
                            auto candidate = std::make_shared<QZ_FILE_FORMAT_CLUSTER_INFO>();
                            *candidate->clusters = chain;
                            // The chain's first cluster is 11, not the lowest one on the card.
                            candidate->startLBA = table->convertClusterToLBA(chain.front());
                            candidate->lastSector = sectors;
                            candidate->bytesPerSector = kSectorSize;
                            candidate->fatTableInfo = table;
                            FileFormatClusterInfoVector files{candidate};
                            plugin.analyzeFromCluster(files);
                            size = candidate->fileSize;
                          }));
  }
  stream.CloseDrive();
  std::filesystem::remove(image);

  std::printf("picture of %zu bytes sized as %llu bytes, best of %d rounds (warm page cache)\n", picture.size(),
              static_cast<unsigned long long>(size), kRounds);
  std::printf("sequential read of the image: %8.1f ms\n", bestRead * 1000);
  std::printf("chain sizing:                 %8.1f ms\n", bestSizing * 1000);
  std::printf("ratio sizing / read:          %8.2f (the image holds the picture and little else)\n",
              bestSizing / bestRead);
  // Only a wrong size makes the run fail; the times are printed without being judged.
  return size == picture.size() ? 0 : 1;
}
