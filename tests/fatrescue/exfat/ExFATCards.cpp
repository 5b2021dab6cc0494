/*
 * Unpacks the card images, runs the rescue engine on them and reads The Sleuth Kit's view of the
 * same bytes, so that tests can compare the two. A test that patches takes a copy, finds a set by
 * file name, overwrites fields through the little-endian writers and then has the checksum
 * recomputed. The analysis replaces the one sector stream the process shares, so analyses run one
 * after another. Image offsets are in bytes, while volume positions are in 512-byte sectors.
 */
#include "tests/fatrescue/exfat/ExFATCards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include "common/QzSectorStream.h"
#include "fatrescue/exfat/ExFATRescue.h"
#include "tests/fatrescue/exfat/EntrySetBuilder.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/TempDir.h"

namespace exfattest {

namespace {

const std::string kFixtures = std::string(HALVOMEND_SOURCE_DIR) + "/tests/fatrescue/exfat/fixtures/";

// Created on first use and kept until the program exits, because unpackedImage remembers paths
// inside it.
testsupport::TempDir& unpackFolder() {
  static testsupport::TempDir folder;
  return folder;
}

// Puts the lowest byte first whatever the host's byte order: 0x1234 with width 2 gives 34 12. The
// width must not exceed 8, the bytes in the value.
std::vector<uint8_t> leBytes(uint64_t value, size_t width) {
  std::vector<uint8_t> bytes(width);
  for (size_t i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

}  // namespace

const std::vector<CardImage>& cardImages() {
  // With a partition table the volume starts at sector 64, byte 32768 of the image.
  static const std::vector<CardImage> cards{{"exfat-4k", 0, 4096}, {"exfat-8k", 0, 8192}, {"exfat-32k-mbr", 64, 32768}};
  return cards;
}

std::string unpackedImage(const CardImage& card) {
  static std::map<std::string, std::string> unpacked;
  if (auto found = unpacked.find(card.name); found != unpacked.end()) return found->second;
  // Nothing is remembered when the tool is missing, so the next call looks for it again.
  if (!testsupport::toolAvailable("xz")) return {};
  const std::string packed = unpackFolder().file(card.name + ".img.xz");
  // xz -d replaces the packed file with the plain one, so it works on a copy and the fixture
  // stays. The lookup above keeps a second call from copying over an existing file.
  std::filesystem::copy_file(kFixtures + card.name + ".img.xz", packed);
  // xz writes the long runs of zeros as holes: the images stay small on disk.
  testsupport::runOrFail("xz -d " + testsupport::shellQuote(packed));
  return unpacked[card.name] = unpackFolder().file(card.name + ".img");
}

std::string copyOfImage(const CardImage& card, const std::string& path) {
  testsupport::runOrFail("cp --sparse=always " + testsupport::shellQuote(unpackedImage(card)) + " " +
                         testsupport::shellQuote(path));
  return path;
}

Analysis analyzeImage(const std::string& imagePath, uint64_t volumeSector, const AnalysisOptions& options) {
  // The old stream goes first, so that OpenDrive below works on a new instance and not on one
  // still bound to the previous image.
  QzSectorStream::ReleaseInstance();
  platform::DriveEntry card;
  card.letter = 'E';
  card.volumePath = card.diskPath = imagePath;
  card.image = true;
  card.faults = options.faults;
  card.sectorSize = options.sectorSize;
  testsupport::ScopedDrive drive(card);
  QzSectorStream::GetInstance()->OpenDrive('E');
  Analysis analysis;
  auto mbr = std::make_shared<MBRData>();
  // Without a partition table this reads the same sector as the boot sector read below, since both
  // start at byte 0.
  const auto first = testsupport::readBytes(imagePath, 0, kBootRecordBytes);
  std::copy(first.begin(), first.end(), mbr->sector);
  analysis.bsr = std::make_shared<BSRData>();
  // When skipped, the boot record stays as constructed: no bytes, no position and no check, and
  // the engine has to manage without it.
  if (!options.zeroBootSector) {
    const auto boot = testsupport::readBytes(imagePath, volumeSector * 512, kBootRecordBytes);
    std::copy(boot.begin(), boot.end(), analysis.bsr->sector);
    analysis.bsr->lba = volumeSector;
    analysis.bsr->check(512);
  }
  analysis.engine = std::make_shared<ExFATRescue>(mbr, analysis.bsr);
  // Set before the analysis starts, so the engine meets the cancel from its first step.
  if (options.cancelFirst) analysis.engine->setCancel(1);
  analysis.level = analysis.engine->analyzeRescueLevel();
  if (const auto files = analysis.engine->getArchiveFileVector()) analysis.files = *files;
  analysis.cluster2Sector = analysis.engine->convertClusterToLBA(2);
  return analysis;
}

// Looks at each 32-byte entry of the image for a file name entry that begins with the name, then
// steps back to the set's start. The first match wins, so names that share their first 15
// characters can't be told apart.
uint64_t findEntrySet(const std::string& imagePath, const std::u16string& name) {
  std::vector<uint8_t> pattern{0x00};  // flags of a file name entry, in use (0xC1) or deleted (0x41) before it
  // One name entry holds 15 UTF-16 units; the rest of a longer name is in later entries and isn't
  // compared.
  for (size_t i = 0; i < std::min<size_t>(name.size(), 15); ++i) {
    pattern.push_back(static_cast<uint8_t>(name[i]));
    pattern.push_back(static_cast<uint8_t>(name[i] >> 8));
  }
  const uint64_t size = std::filesystem::file_size(imagePath);
  // A multiple of 32, so the steps stay on entry boundaries from one chunk to the next.
  constexpr size_t kChunk = 1 << 20;
  for (uint64_t offset = 0; offset < size; offset += kChunk) {
    const auto bytes = testsupport::readBytes(imagePath, offset, kChunk + 64);
    for (size_t at = 0; at + pattern.size() + 1 <= bytes.size(); at += 32) {
      // The top bit of the type means in use. Setting it here lets one comparison match both 0xC1
      // and a deleted 0x41.
      if ((bytes[at] | 0x80) != 0xC1 ||
          !std::equal(pattern.begin(), pattern.end(), bytes.begin() + static_cast<ptrdiff_t>(at) + 1))
        continue;
      // The file entry and the stream extension entry, 32 bytes each, come before the first name
      // entry. The type check then rejects bytes that merely look like a name.
      const uint64_t set = offset + at - 64;
      if ((testsupport::readBytes(imagePath, set, 1)[0] | 0x80) == 0x85) return set;
    }
  }
  throw std::runtime_error("no entry set for the name");
}

// The file entry's second byte counts the entries after it: with 2 of them the set is 96 bytes
// long.
void restoreChecksum(const std::string& imagePath, uint64_t setOffset) {
  const uint8_t secondaries = testsupport::readBytes(imagePath, setOffset + 1, 1)[0];
  auto set = testsupport::readBytes(imagePath, setOffset, (secondaries + 1u) * 32);
  // Deleting clears the in-use bits but leaves the checksum, which therefore still covers the
  // in-use types. The bits are set in memory only, so a deleted set stays deleted in the image.
  for (size_t entry = 0; entry < set.size(); entry += 32) set[entry] |= 0x80;
  testsupport::writeBytes(imagePath, setOffset + 2, leBytes(entrySetChecksum(set), 2));
}

uint32_t readU32At(const std::string& imagePath, uint64_t offset) {
  const auto bytes = testsupport::readBytes(imagePath, offset, 4);
  // The top byte is widened before the shift, since 0x80 or more shifted by 24 doesn't fit a
  // signed int.
  return static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

void writeU32At(const std::string& imagePath, uint64_t offset, uint32_t value) {
  testsupport::writeBytes(imagePath, offset, leBytes(value, 4));
}

void writeU64At(const std::string& imagePath, uint64_t offset, uint64_t value) {
  testsupport::writeBytes(imagePath, offset, leBytes(value, 8));
}

// Order and equality both leave out the inode, so entries from different sources match on name,
// size and state.
bool ListedFile::operator<(const ListedFile& other) const {
  return std::tie(name, size, deleted) < std::tie(other.name, other.size, other.deleted);
}

bool ListedFile::operator==(const ListedFile& other) const {
  return std::tie(name, size, deleted) == std::tie(other.name, other.size, other.deleted);
}

void PrintTo(const ListedFile& file, std::ostream* out) {
  *out << file.name << " " << file.size << (file.deleted ? " deleted" : "");
}

std::vector<ListedFile> listWithSleuthKit(const std::string& imagePath, uint64_t volumeSector,
                                          const std::string& skipFolder) {
  const std::string listing = testsupport::runOrFail("timeout 60 fls -r -p -l -o " + std::to_string(volumeSector) +
                                                     " " + testsupport::shellQuote(imagePath));
  std::vector<ListedFile> files;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> columns;
    std::istringstream fields(line);
    for (std::string column; std::getline(fields, column, '\t');) columns.push_back(column);
    // The size is the seventh column. Folders and virtual entries have other type letters than
    // r/r.
    if (columns.size() < 7 || columns[0].rfind("r/r", 0) != 0) continue;
    const std::string& path = columns[1];
    const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (name.empty() || name[0] == '$' || path.find("(Volume Label Entry)") != std::string::npos) continue;
    // The added slash keeps a folder whose name only begins the same: skipping "A" leaves "AB/x"
    // in the list.
    if (!skipFolder.empty() && path.rfind(skipFolder + "/", 0) == 0) continue;
    const std::string& head = columns[0];
    const size_t colon = head.find(':');
    // Walks back from the colon over the digits: in "r/r * 1234:" the colon is at 10 and the
    // digits start at 6, giving 1234. The asterisk marks a deleted entry.
    const size_t digits = head.find_last_not_of("0123456789", colon - 1) + 1;
    files.push_back({name, std::stoull(columns[6]), head.find('*') != std::string::npos,
                     std::stoull(head.substr(digits, colon - digits))});
  }
  // Sorted so that comparisons don't depend on directory order.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<uint64_t> sectorsWithSleuthKit(const std::string& imagePath, uint64_t volumeSector, uint64_t inode) {
  const std::string report = testsupport::runOrFail("timeout 60 istat -o " + std::to_string(volumeSector) + " " +
                                                    testsupport::shellQuote(imagePath) + " " + std::to_string(inode));
  // The 8 skips the label itself. Reading stops at the first word that isn't a number, and zeros
  // are left out.
  std::istringstream words(report.substr(report.find("Sectors:") + 8));
  std::vector<uint64_t> sectors;
  for (uint64_t sector = 0; words >> sector;)
    if (sector != 0) sectors.push_back(sector);
  return sectors;
}

}  // namespace exfattest
