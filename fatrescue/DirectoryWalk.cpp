// The engine's directory tree: the tests of a directory entry, and the walk from the root that
// collects and flags every directory cluster it reaches.
#include <algorithm>
#include <cstring>
#include <new>

#include "common/QzSectorStream.h"
#include "fatrescue/FATTableInfo.h"
#include "fatrescue/FileNameRule.h"
#include "fatrescue/StdFATRescue.h"
#include "platform/CodePage.h"
#include "platform/ErrorCodes.h"

namespace {

// Nested walks, continuation clusters included, beyond which a tree is cut.
constexpr uint32_t kDeepestDirectory = 320;
// Cards below this size with a rebuilt parameter block must show the camera's index file first.
constexpr uint64_t kSmallCardBytes = 0xC800000;
constexpr const char* kIndexFileName = "KORVALIN.IND";

}  // namespace

int StdFATRescue::checkFileEntry(DirectoryEntryDataControl entry, EntryType type) {
  if (entry.isLongNameEntry()) {
    m_longName.prepend(entry);
    return 0;
  }
  if (entry.isVolumeLabelOrDirectory()) {
    m_longName.clear();
    return 0;
  }
  const uint32_t cluster = entry.getFirstCluster(m_layout.isFAT32());
  const uint32_t size = entry.getFileSize();
  if (type == INDEX_FILE ? cluster != 0 || size != 0
                         : cluster < 2 || cluster > getAvailableLastCluster() || size == 0)
    return 0;
  if (!m_longName.empty()) {
    // A deleted entry lost its first byte; the long name's first character stands in for it.
    const std::string first = platform::ansiUpperCase(m_longName.ansi().substr(0, 1));
    unsigned char replacement = first.empty() ? 0 : static_cast<unsigned char>(first[0]);
    if (replacement == kDeletedMark) replacement = kStandsForDeletedMark;
    if (shortNameChecksum(entry.checksumName(replacement)) != m_longName.checksum()) m_longName.clear();
  }
  const bool deleted = entry.isDeleted();
  const std::string candidate = entry.getShortName().text();
  if (type == INDEX_FILE) return candidate == kIndexFileName;
  if (candidate.empty()) return 0;
  if (!isCreatableFileName(candidate)) entry.repairName();
  if (type == LIVE_FILE) return !deleted;
  if (type == DELETED_FILE) return deleted;
  return 1;
}

bool StdFATRescue::isSubdirectoryEntry(const DirectoryEntryDataControl& entry) const {
  if (entry.isLongNameEntry() || (entry.attributes() & 0x08) || !entry.isDirectory()) return false;
  const uint32_t cluster = entry.getFirstCluster(m_layout.isFAT32());
  if (cluster < 2 || cluster > getAvailableLastCluster()) return false;
  return !entry.isDotEntry() && !entry.isDotDotEntry();
}

bool StdFATRescue::isDirectoryCluster(unsigned char* bytes, uint32_t parent, bool checkParent) const {
  // Only the first two entries are read.
  const DirectoryEntryDataControl dot(bytes);
  const DirectoryEntryDataControl dotDot(bytes + kDirectoryEntryBytes);
  if (!dot.isDirectory() || !dot.isDotEntry() || !dotDot.isDirectory() || !dotDot.isDotDotEntry()) return false;
  return !checkParent || dotDot.getFirstCluster(m_layout.isFAT32()) == parent;
}

bool StdFATRescue::isDirectoryCluster(DirectoryEntryDataManager& directory, uint32_t parent, bool checkParent) const {
  return directory.getEntryCount() >= 2 && isDirectoryCluster(directory.data(), parent, checkParent);
}

uint32_t StdFATRescue::readSectors(unsigned char* buffer, uint64_t sector, uint32_t sectors) const {
  // A last cluster may end past the card: what lies beyond it reads as zeros.
  const uint64_t last = getAvailableLastSector();
  const uint32_t readable = sector > last ? 0 : static_cast<uint32_t>(std::min<uint64_t>(sectors, last - sector + 1));
  const uint32_t bytesPerSector = m_layout.bytesPerSector;
  std::memset(buffer + static_cast<size_t>(readable) * bytesPerSector, 0,
              static_cast<size_t>(sectors - readable) * bytesPerSector);
  if (readable) m_stream->ReadSector(buffer, readable * bytesPerSector, sector, readable, true);
  return readable;
}

std::shared_ptr<DirectoryEntryDataManager> StdFATRescue::readDirectory(uint64_t sector, uint32_t sectors) {
  auto directory = std::make_shared<DirectoryEntryDataManager>(m_layout.bytesPerSector, sectors);
  readSectors(directory->data(), sector, sectors);
  return directory;
}

void StdFATRescue::flagDirectory(uint32_t cluster) {
  claim(cluster);
  m_tableInfo->SetFATSkipTable(cluster, 1);
}

void StdFATRescue::walkRootDirectory() {
  m_directories = std::make_shared<DirectoryList>();
  std::shared_ptr<DirectoryEntryDataManager> root;
  const uint32_t rootCluster = m_layout.rootCluster;
  try {
    if (m_layout.isFAT32()) {
      if (rootCluster < 2 || rootCluster > getAvailableLastCluster()) return;
      flagDirectory(rootCluster);
      root = readDirectory(convertClusterToLBA(rootCluster), m_layout.sectorsPerCluster);
    } else {
      root = readDirectory(m_layout.rootDirectorySector(), m_layout.rootDirectorySectors());
    }
    m_directories->push_back(root);
  } catch (const std::bad_alloc&) {
    fail(ERROR_NOT_ENOUGH_MEMORY, 1173);
  }
  if (!m_mbrSynthesized && m_bpbSynthesized && cardBytes() < kSmallCardBytes) {
    // A parameter block rebuilt on a small card is only believed when the root is a camera's.
    if (root->getEntryCount() == 0 || !checkFileEntry(root->entry(0), INDEX_FILE)) fail(ERROR_INVALID_DATA, 1133);
  }
  bool stop = false;
  for (uint32_t i = 0; i < root->getEntryCount() && !stop; ++i) {
    if (cancelled()) return;
    const DirectoryEntryDataControl entry = root->entry(i);
    if (isSubdirectoryEntry(entry)) walkDirectory(entry.getFirstCluster(m_layout.isFAT32()), 0, false, stop);
  }
  if (!stop && m_layout.isFAT32()) walkContinuation(rootCluster, 0, stop);
}

// The next cluster of a directory, when the FAT links it to one on the card.
void StdFATRescue::walkContinuation(uint32_t cluster, uint32_t parent, bool& stop) {
  const auto fat = getFATData(GET_FATDATA_FIRST_VALID);
  if (fat && fat->hasNext(cluster) && fat->getEntry(cluster) <= getAvailableLastCluster())
    walkDirectory(fat->getEntry(cluster), parent, true, stop);
}

void StdFATRescue::walkDirectory(uint32_t cluster, uint32_t parent, bool continuation, bool& stop) {
  if (m_directoryDepth > kDeepestDirectory) return;
  ++m_directoryDepth;
  // A cluster already walked (a cross-link or a loop) is not walked again.
  if (stop || cluster > getAvailableLastCluster() || m_usedClusters[cluster]) {
    leaveDirectory();
    return;
  }
  std::shared_ptr<DirectoryEntryDataManager> directory;
  try {
    directory = readDirectory(convertClusterToLBA(cluster), m_layout.sectorsPerCluster);
  } catch (const std::bad_alloc&) {
    fail(ERROR_NOT_ENOUGH_MEMORY, 949);
  }
  if (!continuation && !isDirectoryCluster(*directory, parent, true)) {
    leaveDirectory();
    return;
  }
  m_directories->push_back(directory);
  flagDirectory(cluster);
  const uint32_t parentOfEntries = continuation ? parent : cluster;
  for (uint32_t i = 0; i < directory->getEntryCount() && !stop; ++i) {
    if (cancelled()) {
      stop = true;
      break;
    }
    const DirectoryEntryDataControl entry = directory->entry(i);
    if (isSubdirectoryEntry(entry))
      walkDirectory(entry.getFirstCluster(m_layout.isFAT32()), parentOfEntries, false, stop);
  }
  if (!stop) walkContinuation(cluster, parentOfEntries, stop);
  leaveDirectory();
}

void StdFATRescue::leaveDirectory() {
  if (m_directoryDepth) --m_directoryDepth;
}

bool StdFATRescue::hasFileEntries() {
  for (const auto& directory : *m_directories)
    for (uint32_t i = 0; i < directory->getEntryCount(); ++i)
      if (checkFileEntry(directory->entry(i), ANY_FILE)) return true;
  return false;
}
