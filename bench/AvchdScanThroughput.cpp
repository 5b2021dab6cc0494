// Times the AVCHD salvage scan over a card image strewn with pieces of recordings, against a plain
// sequential read of the same image in the same run, once with the indexed joiner and, on request,
// once with the literal one (quadratic in the number of chains). A rescue reads a card that no
// cache holds, so each run starts from a dropped page cache where we may drop it (root).
//
//   bench_avchd_scan [--pieces-kib N] [--literal]   (recordings are made with ffmpeg)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "avchd/CSpaceBitmap.h"
#include "avchd/SalCmdAvc.h"
#include "bench/SequentialRead.h"
#include "bench/Timing.h"
#include "common/QzSectorStream.h"
#include "tests/support/ImageFile.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/TempDir.h"
#include "tests/support/avchd/AvchdStream.h"

namespace {

constexpr uint64_t kImageBytes = 1ull << 30;
constexpr int kRecordings = 8;
constexpr int kRounds = 3;

std::vector<uint8_t> fileBytes(const std::string& path) {
  return testsupport::readBytes(path, 0, std::filesystem::file_size(path));
}

// Pieces of distinct recordings, in random order with random gaps, over random data.
void layCard(const std::string& image, const std::vector<std::string>& recordings, uint64_t pieceBytes) {
  std::mt19937 random(7);
  std::vector<uint8_t> junk(kImageBytes);
  for (auto& b : junk) b = static_cast<uint8_t>(random());
  struct Piece {
    const std::vector<uint8_t>* bytes;
    uint64_t offset, length;
  };
  std::vector<std::vector<uint8_t>> streams;
  for (const auto& path : recordings) streams.push_back(fileBytes(path));
  std::vector<Piece> pieces;
  for (const auto& s : streams) {
    for (uint64_t at = 0; at < s.size(); at += pieceBytes) pieces.push_back({&s, at, std::min<uint64_t>(pieceBytes, s.size() - at)});
  }
  std::shuffle(pieces.begin(), pieces.end(), random);
  uint64_t at = 1 << 20;
  for (const Piece& p : pieces) {
    std::memcpy(junk.data() + at, p.bytes->data() + p.offset, p.length);
    at += p.length + 4096 * std::uniform_int_distribution<uint64_t>(1, 64)(random);
    if (at + pieceBytes > kImageBytes) break;
  }
  testsupport::createImage(image, 0);
  testsupport::writeBytes(image, 0, junk);
  std::printf("%zu pieces of at most %llu KiB from %d recordings\n", pieces.size(),
              static_cast<unsigned long long>(pieceBytes >> 10), kRecordings);
}

double scanSeconds(QzSectorStream& stream, JoinerKind kind, size_t& streams) {
  const CSpaceBitmap candidates(stream.available());
  CSalCmdAvc scanner(stream.getNumberOfBytesPerSector());
  scanner.setJoinerKind(kind);
  scanner.setOperatorMode(1);
  const double seconds = secondsOf([&] {
    scanner.scan(&candidates);
    streams = 0;
    scanner.buildArchiveList([&](auto) { ++streams; }, nullptr, nullptr);
  });
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t pieceBytes = 256 << 10;
  bool literal = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--literal") == 0) literal = true;
    if (std::strcmp(argv[i], "--pieces-kib") == 0 && i + 1 < argc) pieceBytes = std::stoull(argv[++i]) << 10;
  }
  testsupport::TempDir folder;
  std::vector<std::string> recordings;
  for (int i = 0; i < kRecordings; ++i) {
    testsupport::AvchdStreamOptions options;
    options.patternOffsetSeconds = 3.0 * i;
    options.timestampOffsetSeconds = 100.0 * i;
    options.firstAts = 40000000u * static_cast<uint32_t>(i + 1);
    options.recorded = testsupport::CalendarTime{2024, 5, 17, 10 + i, 0, 0};
    recordings.push_back(folder.file("rec" + std::to_string(i) + ".MTS"));
    testsupport::makeAvchdStream(options, recordings.back());
  }
  const std::string image = folder.file("card.img");
  layCard(image, recordings, pieceBytes);

  const testsupport::ScopedDrive drive('E', image);
  QzSectorStream& stream = *QzSectorStream::GetInstance();
  stream.OpenDrive('E');

  const bool cold = dropPageCache();
  double bestRead = 1e30, bestIndexed = 1e30, bestLiteral = 1e30;
  size_t streams = 0;
  for (int round = 0; round < kRounds; ++round) {
    dropPageCache();
    bestRead = std::min(bestRead, secondsOf([&] { readWithDd(image); }));
    dropPageCache();
    bestIndexed = std::min(bestIndexed, scanSeconds(stream, JoinerKind::Indexed, streams));
    dropPageCache();
    if (literal) bestLiteral = std::min(bestLiteral, scanSeconds(stream, JoinerKind::Literal, streams));
  }
  stream.CloseDrive();
  std::printf("%s page cache, best of %d rounds; %zu streams salvaged\n", cold ? "dropped" : "warm", kRounds, streams);
  std::printf("dd bs=1M:                 %8.3f s\n", bestRead);
  std::printf("scan, indexed joiner:     %8.3f s  ratio scan / read %6.2f\n", bestIndexed, bestIndexed / bestRead);
  if (literal) std::printf("scan, literal joiner:     %8.3f s  ratio scan / read %6.2f\n", bestLiteral, bestLiteral / bestRead);
  return 0;
}
