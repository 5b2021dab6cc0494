/*
 * Supplies the AVCHD tests with material and with plain views of results. Stream options select
 * cached recordings, CardImage lays their bytes at chosen sectors, and Fat32Card builds a real
 * file system with command line tools and asks The Sleuth Kit where a file landed. OpenCard makes
 * an image readable as drive E through the singleton sector stream, which withoutPacketFreeSectors
 * reads from, so a drive must be open before that call. The last functions turn linked fragment
 * lists into vectors that a test can compare.
 */
#include "tests/avchd/AvchdTestCards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include "avchd/PacketUnitMap.h"
#include "common/QzSectorStream.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"

namespace avchdtest {

using testsupport::AvchdStreamOptions;

// Callers keep the address of the returned path, so the reference has to outlive the fixture that
// asked for it.
const std::string& fixtureStream(const AvchdStreamOptions& options) { return testsupport::cachedAvchdStream(options); }

AvchdStreamOptions firstRecording() { return {}; }

// The pattern, timestamps, recorded time and firstAts are set apart from the first recording's, so
// that the two can be told apart on one card.
AvchdStreamOptions secondRecording() {
  AvchdStreamOptions o;
  o.patternOffsetSeconds = 3;
  o.timestampOffsetSeconds = 100;
  o.recorded = testsupport::CalendarTime{2024, 5, 17, 11, 0, 0};
  o.firstAts = 5000000;
  return o;
}

AvchdStreamOptions untimedRecording() {
  AvchdStreamOptions o;
  o.patternOffsetSeconds = 6;
  o.timestampOffsetSeconds = 250;
  // Clears the optional, so this stream carries no recorded time.
  o.recorded.reset();
  o.firstAts = 300000000;
  return o;
}

AvchdStreamOptions longRecording() {
  AvchdStreamOptions o;
  o.frames = 5430;  // whole groups of pictures, so that the salvage keeps every one
  // Low rates keep a stream of so many frames small.
  o.videoKbps = 300;
  o.audioKbps = 64;
  o.muxRate = 600000;
  o.recorded = testsupport::CalendarTime{2024, 5, 18, 9, 0, 0};
  return o;
}

AvchdStreamOptions rebuildClip(int width, int frames) {
  AvchdStreamOptions o;
  o.width = width;
  o.height = 1080;
  o.frames = frames;
  o.videoFormat = 6;
  o.recorded.reset();
  return o;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators keep whitespace bytes. A file that cannot be opened gives an empty
  // vector, so two missing files would compare equal.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> pictureDigests(const std::string& input, const std::string& inputOptions) {
  // The extra options stand before -i and so apply to the input; they go in unquoted, which lets
  // one string hold several.
  const std::string lines = testsupport::runCommand("ffmpeg -nostdin -v error " + inputOptions + " -i " +
                                                    testsupport::shellQuote(input) + " -map 0:v -f framemd5 -")
                                .output;
  std::vector<std::string> digests;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    // In framemd5 output the digest is the last field: from "0, 0, 0, 1, 3110400, ab12" the comma
    // and the space are skipped and "ab12" is kept. Lines with # are headers.
    if (!line.empty() && line[0] != '#') digests.push_back(line.substr(line.rfind(',') + 2));
  }
  return digests;
}

CardImage::CardImage(uint64_t sectors, uint32_t sectorSize)
    : m_path(m_dir.file("card.img")), m_sectors(sectors), m_sectorSize(sectorSize) {
  testsupport::createImage(m_path, sectors * sectorSize);
}

void CardImage::put(const std::string& stream, uint64_t offset, uint64_t length, uint64_t sector) {
  putBytes(testsupport::readBytes(stream, offset, length), sector);
}

void CardImage::putBytes(const std::vector<uint8_t>& bytes, uint64_t sector) {
  // The offset is in the card's own sector size: sector 2048 at 512 bytes is byte 1048576.
  testsupport::writeBytes(m_path, sector * m_sectorSize, bytes);
}

// A megabyte is 2048 sectors of 512 bytes, so 64 becomes 131072. One sector per cluster gives even
// a small card the large number of clusters FAT32 calls for.
Fat32Card::Fat32Card(uint64_t megabytes) : m_image(megabytes << 11) {
  testsupport::runOrFail("mkfs.fat -F 32 -s 1 -S 512 " + testsupport::shellQuote(path()) + " >/dev/null");
}

void Fat32Card::copyIn(const std::string& file, const std::string& name) {
  // The file is quoted for the shell but the name is not, so it has to be a plain name without
  // spaces.
  testsupport::runOrFail("MTOOLS_SKIP_CHECK=1 mcopy -i " + testsupport::shellQuote(path()) + " " +
                         testsupport::shellQuote(file) + " ::" + name);
}

void Fat32Card::copyZeros(const std::string& name, uint64_t bytes) {
  const std::string file = m_files.file(name);
  testsupport::runOrFail("head -c " + std::to_string(bytes) + " /dev/zero > " + testsupport::shellQuote(file));
  copyIn(file, name);
}

void Fat32Card::fill(const std::string& name) {
  const std::string listing = testsupport::runOrFail("MTOOLS_SKIP_CHECK=1 mdir -i " + testsupport::shellQuote(path()) + " ::");
  const size_t at = listing.rfind(" bytes free");
  ASSERT_NE(at, std::string::npos) << listing;
  size_t begin = listing.rfind('\n', at);
  // mdir groups the digits with spaces: "64 487 424 bytes free" is cut at the text and becomes
  // 64487424 once the spaces are gone.
  std::string number = listing.substr(begin + 1, at - begin - 1);
  number.erase(std::remove(number.begin(), number.end(), ' '), number.end());
  copyZeros(name, std::stoull(number));
}

void Fat32Card::remove(const std::string& name) {
  testsupport::runOrFail("MTOOLS_SKIP_CHECK=1 mdel -i " + testsupport::shellQuote(path()) + " ::" + name);
}

void Fat32Card::setNextFreeCluster(uint32_t cluster) {
  // The next free cluster hint is at byte 492 of the FSInfo sector, which is sector 1. It is
  // little-endian: 0x00012345 is written as 45 23 01 00.
  constexpr uint64_t kFsInfoNextFree = 512 + 492;
  testsupport::writeBytes(path(), kFsInfoNextFree,
                          {static_cast<uint8_t>(cluster), static_cast<uint8_t>(cluster >> 8),
                           static_cast<uint8_t>(cluster >> 16), static_cast<uint8_t>(cluster >> 24)});
}

std::vector<Fat32Card::Run> Fat32Card::sectorRuns(const std::string& name) const {
  const std::string image = testsupport::shellQuote(path());
  // fls prints the entry number with a colon before the name; awk picks the line whose last field
  // is the name and drops the colon. istat then lists the file's sectors after its "Sectors:"
  // line.
  std::string entry = testsupport::runOrFail("timeout 30 fls -f fat32 " + image + " | awk '$NF == \"" + name +
                                                   "\" { sub(\":\", \"\", $2); printf \"%s\", $2 }'");
  std::istringstream sectors(testsupport::runOrFail("timeout 30 istat -f fat32 " + image + " " + entry +
                                                    " | sed -n '/^Sectors:/,$p' | tail -n +2"));
  std::vector<Run> runs;
  for (uint64_t sector; sectors >> sector;) {
    // A sector that follows directly on the last run extends it: 100 101 102 200 becomes {100, 3}
    // and {200, 1}. File order is kept, so a fragmented file may have a later run at a lower
    // sector.
    if (!runs.empty() && runs.back().first + runs.back().count == sector) {
      ++runs.back().count;
    } else {
      runs.push_back({sector, 1});
    }
  }
  return runs;
}

// From the layout The Sleuth Kit reads: the first sector of the cluster area and the cluster size.
uint32_t Fat32Card::clusterOf(uint64_t sector) const {
  std::istringstream layout(testsupport::runOrFail("timeout 30 fsstat -f fat32 " + testsupport::shellQuote(path()) +
                                                   " | awk '/Cluster Area:/ { print $4 } /^Cluster Size:/ { print $3 }'"));
  uint64_t areaStart = 0;
  uint64_t clusterBytes = 0;
  layout >> areaStart >> clusterBytes;
  EXPECT_NE(clusterBytes, 0u) << "no layout from fsstat";
  // With the area starting at 4096 and clusters of 4096 bytes, sector 4106 gives 10 * 512 / 4096 +
  // 2 = 3. The sector must not lie before the area, as the subtraction is unsigned. Without a
  // layout the result is 0, which is no data cluster.
  return clusterBytes == 0 ? 0 : static_cast<uint32_t>((sector - areaStart) * 512 / clusterBytes + 2);
}

OpenCard::OpenCard(const std::string& image, std::vector<platform::SectorFault> faults, uint32_t sectorSize)
    : m_drive('E', image, std::move(faults), sectorSize) {
  // The drive is set up in the initialiser list, so it exists before it is opened; the destructor
  // closes it before that member goes.
  QzSectorStream::GetInstance()->OpenDrive('E');
}

OpenCard::~OpenCard() { QzSectorStream::GetInstance()->CloseDrive(); }

std::shared_ptr<CSpaceBitmap> withoutPacketFreeSectors(const CSpaceBitmap& candidates, uint32_t bytesPerSector) {
  const uint64_t sectors = candidates.bitCount();
  auto kept = std::make_shared<CSpaceBitmap>(sectors);
  // The copy starts with its bits set, so just the sectors missing from the candidates are
  // switched off.
  for (uint64_t sector = 0; sector < sectors; ++sector)
    if (!candidates.test(sector)) kept->BitOff(static_cast<uint32_t>(sector), 1);
  const QzSectorStream& stream = *QzSectorStream::GetInstance();
  const uint64_t readable = std::min(sectors, stream.available());
  // One mebibyte at a time, which is 2048 sectors of 512 bytes.
  const uint32_t step = (1u << 20) / bytesPerSector;
  std::vector<uint8_t> buffer(uint64_t{step} * bytesPerSector);
  PacketUnitMap units(sectors, bytesPerSector);
  for (uint64_t first = 0; first < readable; first += step) {
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(step, readable - first));
    // Cleared before the read, so that sectors it does not fill cannot show packets of the
    // previous chunk.
    std::fill(buffer.begin(), buffer.end(), 0);
    stream.ReadSector(buffer.data(), count * bytesPerSector, first, count, true);
    units.note(first, count, buffer.data());
  }
  // Done after the loop, when the readable range has been noted in full. Sectors past it were not
  // looked at and keep their state.
  units.withdrawFrom(*kept, 0, readable);
  return kept;
}

std::vector<FragmentView> viewOf(const FragmentList& list) {
  std::vector<FragmentView> view;
  for (const AVC_FRAGMENT* f = list.first(); f != nullptr; f = f->next) {
    view.push_back({f->startSector, f->length, f->leadLength, f->chainEnd != 0});
  }
  return view;
}

std::vector<std::vector<uint32_t>> chainsOf(const FragmentList& list) {
  std::vector<std::vector<uint32_t>> chains(1);
  for (const AVC_FRAGMENT* f = list.first(); f != nullptr; f = f->next) {
    chains.back().push_back(f->startSector);
    // A new chain is opened just when another fragment follows, so no empty one trails. Fragments
    // 10, 20 and 30 with chain ends at 20 and 30 give {10, 20} and {30}; an empty list leaves the
    // initial empty chain, which is removed below.
    if (isChainLast(f) && f->next != nullptr) chains.emplace_back();
  }
  if (chains.back().empty()) chains.pop_back();
  return chains;
}

}  // namespace avchdtest
