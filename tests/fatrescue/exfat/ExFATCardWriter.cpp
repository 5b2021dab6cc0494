/*
 * Adds files to an existing exFAT image and deletes them again by patching its bytes in place. The
 * constructor reads the geometry from the boot sector and finds the allocation bitmap and the
 * first free root entry, on which all later offsets rest. Adding a file takes clusters from the
 * bitmap, writes the data, then a FAT chain if the clusters have gaps, and last the entry set
 * behind the previous one. Deleting relies on the positions remembered while adding, so it reaches
 * only files written through the same object.
 */
#include "tests/fatrescue/exfat/ExFATCardWriter.h"

#include <algorithm>
#include <stdexcept>

#include "tests/fatrescue/exfat/EntrySetBuilder.h"
#include "tests/support/ImageFile.h"

namespace exfattest {

namespace {

uint64_t littleEndian(const std::vector<uint8_t>& bytes, size_t offset, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= uint64_t{bytes[offset + i]} << (8 * i);
  return value;
}

std::vector<uint8_t> leBytes(uint64_t value, size_t width) {
  std::vector<uint8_t> bytes(width);
  putLittleEndian(bytes, 0, value, width);
  return bytes;
}

// 2024-05-17 10:30:00 as a DOS date and time.
constexpr uint32_t kWrittenAt = (((2024u - 1980) << 9 | 5u << 5 | 17u) << 16) | (10u << 11 | 30u << 5);

// The stream extension's NameHash over the up-cased name; readers check it (ASCII names only).
uint16_t nameHash(const std::u16string& name) {
  uint16_t hash = 0;
  for (char16_t c : name) {
    const char16_t upper = c < 0x80 ? static_cast<char16_t>(toupper(c)) : c;
    // Each unit feeds its low byte first, the order in which the name lies on disk.
    for (const uint8_t byte : {static_cast<uint8_t>(upper), static_cast<uint8_t>(upper >> 8)})
      hash = static_cast<uint16_t>(((hash & 1) ? 0x8000 : 0) + (hash >> 1) + byte);
  }
  return hash;
}

}  // namespace

ExFATCardWriter::ExFATCardWriter(std::string imagePath) : m_path(std::move(imagePath)) {
  const std::vector<uint8_t> boot = testsupport::readBytes(m_path, 0, 512);
  if (boot.size() < 512 || std::string(boot.begin() + 3, boot.begin() + 11) != "EXFAT   ")
    throw std::runtime_error(m_path + " is not an exFAT volume");
  // Both sizes are stored as shifts: 9 here gives 512-byte sectors, and 4 at 0x6D then gives
  // clusters of 512 << 4 = 8192 bytes.
  const uint32_t sectorBytes = 1u << boot[0x6C];
  m_fatOffset = littleEndian(boot, 0x50, 4) * sectorBytes;
  m_heapOffset = littleEndian(boot, 0x58, 4) * sectorBytes;
  m_clusterCount = static_cast<uint32_t>(littleEndian(boot, 0x5C, 4));
  m_rootCluster = static_cast<uint32_t>(littleEndian(boot, 0x60, 4));
  m_clusterBytes = sectorBytes << boot[0x6D];
  // The root directory of a new volume fits its first cluster; its entries end at the first type 0.
  const std::vector<uint8_t> root = testsupport::readBytes(m_path, clusterOffset(m_rootCluster), m_clusterBytes);
  for (size_t entry = 0; entry + 32 <= root.size(); entry += 32) {
    if (root[entry] == 0x81) m_bitmapOffset = clusterOffset(static_cast<uint32_t>(littleEndian(root, entry + 20, 4)));
    if (root[entry] == 0x00) {
      m_nextEntry = clusterOffset(m_rootCluster) + entry;
      break;
    }
  }
  // Offset 0 can stand for "not found" because the boot sector lies there. A root cluster without
  // a type 0 entry ends here too.
  if (!m_bitmapOffset || !m_nextEntry) throw std::runtime_error(m_path + ": no allocation bitmap or no free entry");
}

uint64_t ExFATCardWriter::clusterOffset(uint32_t cluster) const {
  // The heap begins with cluster 2, so cluster 5 starts 3 clusters into it. The product is 64 bits
  // wide because it can pass 4 GiB.
  return m_heapOffset + uint64_t{cluster - 2} * m_clusterBytes;
}

void ExFATCardWriter::setAllocated(uint32_t cluster, bool allocated) {
  // Cluster 12 has bit index 10: byte 1 of the bitmap, mask 1 << 2.
  const uint64_t byte = m_bitmapOffset + (cluster - 2) / 8;
  uint8_t bits = testsupport::readBytes(m_path, byte, 1).at(0);
  const uint8_t mask = static_cast<uint8_t>(1u << ((cluster - 2) % 8));
  bits = allocated ? (bits | mask) : (bits & ~mask);
  testsupport::writeBytes(m_path, byte, {bits});
}

// First fit, cluster by cluster, as a driver allocates: a file that meets an allocated cluster goes on
// behind it.
std::vector<uint32_t> ExFATCardWriter::takeClusters(uint32_t count) {
  const std::vector<uint8_t> bitmap = testsupport::readBytes(m_path, m_bitmapOffset, (m_clusterCount + 7) / 8);
  std::vector<uint32_t> clusters;
  for (uint32_t cluster = 2; clusters.size() < count; ++cluster) {
    // Valid numbers run from 2 to m_clusterCount + 1.
    if (cluster >= m_clusterCount + 2) throw std::runtime_error(m_path + " is full");
    if (!(bitmap[(cluster - 2) / 8] & (1u << ((cluster - 2) % 8)))) clusters.push_back(cluster);
  }
  // Marking waits until the search has found every cluster, so a full volume throws with its
  // bitmap unchanged.
  for (uint32_t taken : clusters) setAllocated(taken, true);
  return clusters;
}

void ExFATCardWriter::writeData(const std::vector<uint32_t>& clusters, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < clusters.size(); ++i) {
    const size_t from = i * m_clusterBytes;
    // The last cluster gets only what is left: 20000 bytes in 8192-byte clusters are written as
    // 8192, 8192 and 3616. The list must not be longer than the data needs, or the subtraction
    // would wrap.
    const size_t length = std::min<size_t>(m_clusterBytes, bytes.size() - from);
    testsupport::writeBytes(m_path, clusterOffset(clusters[i]),
                            std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + from + length));
  }
}

void ExFATCardWriter::writeChain(const std::vector<uint32_t>& clusters) {
  // The FAT has 4 bytes per cluster, indexed by cluster number, each naming the next one. For
  // clusters 5, 6, 9, entry 5 holds 6, entry 6 holds 9 and entry 9 holds the end mark.
  for (size_t i = 0; i < clusters.size(); ++i)
    testsupport::writeBytes(m_path, m_fatOffset + uint64_t{clusters[i]} * 4,
                            leBytes(i + 1 < clusters.size() ? clusters[i + 1] : 0xFFFFFFFFu, 4));
}

void ExFATCardWriter::addEntrySet(const std::u16string& name, const std::vector<uint32_t>& clusters, uint64_t size,
                                  bool contiguous) {
  std::vector<uint8_t> set = fileSet({.name = name,
                                      .firstCluster = clusters.empty() ? 0 : clusters.front(),
                                      .dataLength = size,
                                      .validDataLength = size,
                                      .noFatChain = contiguous});
  // Readers take an entry without valid times for no file.
  for (const size_t stamp : {8, 12, 16}) putLittleEndian(set, stamp, kWrittenAt, 4);
  putLittleEndian(set, 32 + 4, nameHash(name), 2);
  // The checksum from fileSet covered zero times and a zero hash, so it has to be stored again
  // after both are filled in.
  storeChecksum(set);
  // The root is never extended past its first cluster.
  if (m_nextEntry + set.size() > clusterOffset(m_rootCluster) + m_clusterBytes)
    throw std::runtime_error(m_path + ": the root directory is full");
  testsupport::writeBytes(m_path, m_nextEntry, set);
  m_files.push_back({name, {m_nextEntry, set.size(), clusters}});
  m_nextEntry += set.size();
}

// A file in one run of clusters needs no FAT chain; one in pieces has its chain in the FAT.
void ExFATCardWriter::addFile(const std::u16string& name, const std::vector<uint8_t>& bytes) {
  const auto count = static_cast<uint32_t>((bytes.size() + m_clusterBytes - 1) / m_clusterBytes);
  const std::vector<uint32_t> clusters = takeClusters(count);
  // Clusters come in ascending order, so they form one run exactly when their span equals their
  // number: 5, 6, 7 span 3, but 5, 6, 9 span 5. An empty file takes none, and is tested first
  // because front and back need an element.
  const bool contiguous = clusters.empty() || clusters.back() - clusters.front() + 1 == clusters.size();
  writeData(clusters, bytes);
  if (!contiguous) writeChain(clusters);
  addEntrySet(name, clusters, bytes.size(), contiguous);
}

void ExFATCardWriter::deleteFile(const std::u16string& name) {
  for (const auto& [fileName, placed] : m_files) {
    if (fileName != name) continue;
    std::vector<uint8_t> set = testsupport::readBytes(m_path, placed.setOffset, placed.setBytes);
    // Types 0x85, 0xC0 and 0xC1 become 0x05, 0x40 and 0x41; the checksum keeps its live value.
    for (size_t entry = 0; entry < set.size(); entry += 32) set[entry] &= 0x7F;
    testsupport::writeBytes(m_path, placed.setOffset, set);
    // Only the bitmap bits are freed. Data and FAT chain stay until a later file, placed by first
    // fit, takes the clusters.
    for (uint32_t cluster : placed.clusters) setAllocated(cluster, false);
    return;
  }
  throw std::runtime_error("no file of that name was written");
}

}  // namespace exfattest
