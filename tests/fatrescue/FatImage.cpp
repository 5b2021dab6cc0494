/*
 * Builds FAT volumes by running sfdisk, mkfs.fat and mtools on an image file, and damages them
 * with direct byte writes. The constructor creates the image, writes a partition table if one is
 * asked for, and keeps the format command so that the volume can be formatted again. Each format
 * is followed by reading the boot sector into the layout, from which the patching methods compute
 * their offsets. File operations go through mtools instead, which finds the volume by its byte
 * offset in the image.
 */
#include "tests/fatrescue/FatImage.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/Shell.h"
#include "tests/support/ImageFile.h"

namespace fattest {

namespace {

using testsupport::readBytes;
using testsupport::runChecked;
using testsupport::shellQuote;

// Partition starts are counted in this unit even when the volume's own sectors are larger.
constexpr uint32_t kSectorBytes = 512;  // of partition tables and boot sectors
// Directories of the test volumes lie near the volume's start; entries are looked for there.
constexpr uint64_t kSearchedBytes = 16ull << 20;

// Reads a little-endian number of up to 4 bytes, highest byte first: the bytes 00 02 give 0x0200,
// or 512. The caller must make sure that the bytes are there.
uint32_t le(const std::vector<uint8_t>& bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[at + i];
  return value;
}

VolumeLayout readLayout(const std::string& image, uint64_t volumeOffset) {
  const auto boot = readBytes(image, volumeOffset, kSectorBytes);
  VolumeLayout layout;
  layout.volumeOffset = volumeOffset;
  layout.bytesPerSector = le(boot, 11, 2);
  layout.sectorsPerCluster = boot[13];
  layout.reservedSectors = le(boot, 14, 2);
  layout.fatCount = boot[16];
  layout.rootEntries = le(boot, 17, 2);
  // FAT32 leaves this 16-bit field at 0 and keeps its FAT size in 32 bits at offset 36, so a zero
  // here also selects the FAT32 root cluster and width below.
  const uint32_t fat16Sectors = le(boot, 22, 2);
  layout.fatSectors = fat16Sectors ? fat16Sectors : le(boot, 36, 4);
  layout.rootCluster = fat16Sectors ? 0 : le(boot, 44, 4);
  // FAT12 and FAT16 share one boot sector format; the type label at offset 54 tells them apart
  // here.
  layout.fatBits = fat16Sectors == 0 ? 32 : std::memcmp(boot.data() + 54, "FAT12", 5) == 0 ? 12 : 16;
  return layout;
}

}  // namespace

uint64_t VolumeLayout::fatOffset(uint32_t copy) const {
  return volumeOffset + (reservedSectors + static_cast<uint64_t>(copy) * fatSectors) * bytesPerSector;
}

// One past the last FAT copy is where the fixed root directory of FAT12/16 begins. On FAT32 it is
// the start of cluster 2.
uint64_t VolumeLayout::rootDirectoryOffset() const { return fatOffset(fatCount); }

// The root directory is rounded up to whole sectors: 512 entries of 32 bytes take 32 sectors of
// 512 bytes. With no fixed entries, as on FAT32, it adds nothing. The cluster must be at least 2,
// since the subtraction is unsigned.
uint64_t VolumeLayout::clusterOffset(uint32_t cluster) const {
  const uint64_t rootBytes = (static_cast<uint64_t>(rootEntries) * 32 + bytesPerSector - 1) / bytesPerSector * bytesPerSector;
  return rootDirectoryOffset() + rootBytes + static_cast<uint64_t>(cluster - 2) * clusterBytes();
}

// A 64-bit linear congruential generator seeded from the name. Its top byte is used because the
// low bits repeat after short periods. The size does not enter the seed, so a shorter content is a
// prefix of a longer one.
std::vector<uint8_t> fileContent(const std::string& name, uint64_t size) {
  uint64_t state = std::hash<std::string>{}(name) | 1;
  std::vector<uint8_t> bytes(size);
  for (auto& byte : bytes) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    byte = static_cast<uint8_t>(state >> 56);
  }
  return bytes;
}

FatImage::FatImage(std::string path, const FormatOptions& options)
    : m_path(std::move(path)), m_partitionStart(options.partitionStart), m_bytesPerSector(options.bytesPerSector) {
  testsupport::createImage(m_path, options.imageBytes);
  std::string format = "mkfs.fat -F " + std::to_string(options.fatBits) + " -S " + std::to_string(m_bytesPerSector);
  if (options.partitionStart) {
    char table[64];
    std::snprintf(table, sizeof table, "start=%llu, type=%x", static_cast<unsigned long long>(options.partitionStart),
                  options.partitionType);
    runChecked("echo " + shellQuote(table) + " | sfdisk -q " + shellQuote(m_path) + " >/dev/null");
    format += " --offset " + std::to_string(options.partitionStart);
  }
  if (options.sectorsPerCluster) format += " -s " + std::to_string(options.sectorsPerCluster);
  if (options.fatBits != 32) format += " -r " + std::to_string(options.rootEntries);
  // The extra options stay unquoted so that the shell splits them into separate arguments.
  m_formatCommand = format + " " + options.extra + " " + shellQuote(m_path) + " >/dev/null";
  formatAgain();
}

// The layout is read back after formatting because mkfs.fat decides some values itself, such as
// the cluster size when the options leave it at 0.
void FatImage::formatAgain() {
  runChecked(m_formatCommand);
  m_layout = readLayout(m_path, m_partitionStart * kSectorBytes);
}

std::string FatImage::target(const std::string& path) const { return shellQuote("::/" + path); }

// mtools takes the volume's byte offset after "@@": a partition at sector 8192 gives "@@4194304".
std::string FatImage::mtools(const std::string& tool, const std::string& arguments) const {
  const std::string image = m_path + "@@" + std::to_string(m_partitionStart * kSectorBytes);
  return runChecked("MTOOLS_SKIP_CHECK=1 " + tool + " -i " + shellQuote(image) + " " + arguments);
}

void FatImage::makeDirectory(const std::string& path) { mtools("mmd", target(path)); }

// The content depends on the whole path as passed here, so a comparison must give fileContent the
// same string, not just the last name.
void FatImage::copyIn(const std::string& path, uint64_t size) {
  const std::string source = m_path + ".file";
  const auto content = fileContent(path, size);
  // The temporary stream closes at the end of this statement, so the file is complete before mcopy
  // reads it.
  std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), content.size());
  copyFile(source, path);
  std::filesystem::remove(source);
}

void FatImage::copyFile(const std::string& source, const std::string& path) {
  // With -o mcopy replaces an existing file without asking.
  mtools("mcopy", "-o " + shellQuote(source) + " " + target(path));
}

void FatImage::remove(const std::string& path) { mtools("mdel", target(path)); }

void FatImage::removeTree(const std::string& path) { mtools("mdeltree", target(path)); }

// Returns the clusters in the order mshowfat prints them: "<3-8> <20>" becomes 3 to 8, then 20.
// The character after the first number tells a range from a single cluster.
ClusterList FatImage::clustersOf(const std::string& path) const {
  const std::string shown = mtools("mshowfat", target(path));
  // "::/NAME <3-8> <20>"
  ClusterList clusters;
  for (size_t at = shown.find('<'); at != std::string::npos; at = shown.find('<', at + 1)) {
    size_t used = 0;
    const uint32_t first = std::stoul(shown.substr(at + 1), &used);
    const size_t next = at + 1 + used;
    const uint32_t last = shown[next] == '-' ? std::stoul(shown.substr(next + 1)) : first;
    for (uint32_t c = first; c <= last; ++c) clusters.push_back(c);
  }
  return clusters;
}

void FatImage::patch(uint64_t offset, const std::vector<uint8_t>& bytes) { testsupport::writeBytes(m_path, offset, bytes); }

// Steps through 32-byte slots from the root directory on, so entries in subdirectories within the
// searched range are found too. The first match wins. The name must have at least 11 characters,
// padded with spaces as on disk; slots with attribute 0x0F are skipped because they hold parts of
// long names.
uint64_t FatImage::entryOffset(const std::string& storedName) const {
  const uint64_t start = m_layout.rootDirectoryOffset();
  const auto bytes = readBytes(m_path, start, kSearchedBytes);
  for (size_t at = 0; at + 32 <= bytes.size(); at += 32)
    if (std::memcmp(bytes.data() + at, storedName.data(), 11) == 0 && bytes[at + 11] != 0x0F) return start + at;
  throw std::runtime_error("no directory entry " + storedName);
}

// Changes one FAT copy only, so a test can make the copies disagree.
void FatImage::setFATEntry(uint32_t copy, uint32_t cluster, uint32_t value) {
  const uint64_t fat = m_layout.fatOffset(copy);
  if (m_layout.fatBits == 12) {
    const uint64_t at = fat + cluster * 3ull / 2;
    auto pair = readBytes(m_path, at, 2);
    uint32_t word = pair[0] | pair[1] << 8;
    // Two FAT12 entries share three bytes. Cluster 5 starts at byte 7 and owns the upper 12 bits
    // of the word there; the low four belong to cluster 4 and must survive. An even cluster owns
    // the lower 12 bits.
    word = cluster & 1 ? (word & 0x000F) | value << 4 : (word & 0xF000) | (value & 0xFFF);
    patch(at, {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8)});
    return;
  }
  const int width = m_layout.fatBits / 8;
  std::vector<uint8_t> bytes(width);
  for (int i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(value >> 8 * i);
  patch(fat + static_cast<uint64_t>(cluster) * width, bytes);
}

// A FAT32 entry comes back with all 32 bits, its reserved top four included.
uint32_t FatImage::fatEntry(uint32_t copy, uint32_t cluster) const {
  const uint64_t fat = m_layout.fatOffset(copy);
  if (m_layout.fatBits == 12) {
    const auto pair = readBytes(m_path, fat + cluster * 3ull / 2, 2);
    const uint32_t word = pair[0] | pair[1] << 8;
    return cluster & 1 ? word >> 4 : word & 0xFFF;
  }
  const int width = m_layout.fatBits / 8;
  return le(readBytes(m_path, fat + static_cast<uint64_t>(cluster) * width, width), 0, width);
}

// Expects a FAT32 volume with the information sector right after the boot sector; the hint lies at
// byte 492 of it.
void FatImage::allocateAfter(uint32_t cluster) {
  patch(m_layout.volumeOffset + m_layout.bytesPerSector + 492,
        {static_cast<uint8_t>(cluster), static_cast<uint8_t>(cluster >> 8), static_cast<uint8_t>(cluster >> 16),
         static_cast<uint8_t>(cluster >> 24)});
}

}  // namespace fattest
