// The engine's listing passes: by rescue level, the data-area scan for lost directories, the files of
// the directory entries (along their FAT chains or as consecutive clusters) and the orphan chains.
#include <algorithm>
#include <new>

#include "common/BoundedText.h"
#include "common/SectorRunObserver.h"
#include "fatrescue/FATTableInfo.h"
#include "fatrescue/StdFATRescue.h"
#include "platform/ErrorCodes.h"

namespace {

// The data-area scan reads runs of clusters in transfers of at least this size.
constexpr uint32_t kScanReadBytes = 4u << 20;

}  // namespace

void StdFATRescue::runLevelPass() {
  if (!m_tableInfo || m_usedClusters.empty()) return;
  claim(0);
  claim(1);
  const auto fat = getFATData(GET_FATDATA_FIRST_VALID);
  for (uint32_t i = 0; i < fat->getCount(); ++i) {
    if (!fat->isBad(i)) continue;
    claim(i);
    m_tableInfo->SetFATSkipTable(i, 1);
  }
  const auto listEntries = [this](bool alongChains) {
    if (alongChains) {
      collectFiles(true, LIVE_FILE, RESCUE_KIND_FAT_CHAIN);
      collectOrphanChains();
    }
    const E_RESCUE_KIND kind = getRescueLevel() == RESCUE_LEVEL_FAT_UNSURE ? RESCUE_KIND_FAT_CONTIGUOUS_SCAN
                                                                           : RESCUE_KIND_FAT_CONTIGUOUS;
    collectFiles(false, LIVE_FILE, kind);
    collectFiles(false, DELETED_FILE, kind);
  };
  switch (getRescueLevel()) {
    case RESCUE_LEVEL_FAT_VALID_ENTRIES:
      scanDataAreaForDirectories();
      listEntries(true);
      break;
    case RESCUE_LEVEL_FAT_UNSURE_ENTRIES:
      scanDataAreaForDirectories();
      listEntries(false);
      break;
    case RESCUE_LEVEL_FAT_VALID:
      // The tree held no file entry: only what the scan finds is listed.
      m_directories = std::make_shared<DirectoryList>();
      scanDataAreaForDirectories();
      if (m_directories->empty()) {
        collectOrphanChains();
      } else {
        listEntries(true);
      }
      break;
    case RESCUE_LEVEL_FAT_UNSURE:
      m_directories = std::make_shared<DirectoryList>();
      scanDataAreaForDirectories();
      if (!m_directories->empty()) listEntries(false);
      break;
    default: break;
  }
}

// Reads the clusters that nothing accounts for in long transfers and keeps those that hold a
// directory no walk reached, walking the subdirectories they name. The observer sees each transfer
// before the clusters are examined.
void StdFATRescue::scanDataAreaForDirectories() {
  const uint32_t clusterBytes = m_layout.clusterBytes();
  if (clusterBytes == 0) return;
  const uint32_t clustersPerRead = std::max(1u, (kScanReadBytes + clusterBytes - 1) / clusterBytes);
  std::vector<unsigned char> buffer;
  try {
    buffer.resize(static_cast<size_t>(clustersPerRead) * clusterBytes);
  } catch (const std::bad_alloc&) {
    fail(ERROR_NOT_ENOUGH_MEMORY, 2280);
  }
  const uint64_t last = getAvailableLastCluster();
  const auto skipped = [this](uint64_t cluster) { return m_tableInfo->isSkipAnalyzeCluster(static_cast<uint32_t>(cluster)); };
  bool inRun = false;
  for (uint64_t first = 2; first <= last;) {
    if (cancelled()) return;
    if (skipped(first)) {
      inRun = false;
      ++first;
      continue;
    }
    if (!inRun) ++m_scanStatistics.runs;
    inRun = true;
    uint64_t end = first;
    while (end <= last && end - first < clustersPerRead && !skipped(end)) ++end;
    const auto count = static_cast<uint32_t>(end - first);
    const uint64_t sector = convertClusterToLBA(static_cast<uint32_t>(first));
    const uint32_t read = readSectors(buffer.data(), sector, count * m_layout.sectorsPerCluster);
    ++m_scanStatistics.reads;
    if (m_sectorRunObserver && read)
      m_sectorRunObserver->sectorsRead(sector, read, m_layout.bytesPerSector, buffer.data());
    for (uint64_t cluster = first; cluster < end; ++cluster) {
      if (cancelled()) return;
      // A walk from an earlier cluster of this read may have flagged it since.
      if (!skipped(cluster))
        examineScannedCluster(static_cast<uint32_t>(cluster), buffer.data() + (cluster - first) * clusterBytes);
    }
    first = end;
  }
}

void StdFATRescue::examineScannedCluster(uint32_t cluster, unsigned char* bytes) {
  if (!isDirectoryCluster(bytes, 0, false)) return;
  const uint32_t entries = m_layout.clusterBytes() / kDirectoryEntryBytes;
  for (uint32_t i = 0; i < entries; ++i) {
    if (cancelled()) return;
    const DirectoryEntryDataControl entry(bytes + i * kDirectoryEntryBytes);
    if (!isSubdirectoryEntry(entry)) continue;
    // A directory whose subdirectory is accounted for already was found through it: drop it.
    const uint32_t subdirectory = entry.getFirstCluster(m_layout.isFAT32());
    if (m_tableInfo->isSkipAnalyzeCluster(subdirectory)) return;
    bool stop = false;
    walkDirectory(subdirectory, cluster, false, stop);
  }
  try {
    m_directories->push_back(
        std::make_shared<DirectoryEntryDataManager>(m_layout.bytesPerSector, m_layout.sectorsPerCluster, bytes));
  } catch (const std::bad_alloc&) {
    fail(ERROR_NOT_ENOUGH_MEMORY, 2280);
  }
}

void StdFATRescue::collectFiles(bool useFAT, EntryType type, E_RESCUE_KIND kind) {
  if (cancelled()) return;
  m_longName.clear();
  try {
    for (const auto& directory : *m_directories) {
      for (uint32_t i = 0; i < directory->getEntryCount(); ++i) {
        if (cancelled()) return;
        const DirectoryEntryDataControl entry = directory->entry(i);
        if (!checkFileEntry(entry, type)) continue;
        const uint32_t firstCluster = entry.getFirstCluster(m_layout.isFAT32());
        const uint32_t size = entry.getFileSize();
        auto clusters = std::make_shared<ClusterList>();
        if (!buildClusterList(*clusters, size, firstCluster, useFAT) || !claimClusters(*clusters)) continue;
        if (kind == RESCUE_KIND_FAT_CHAIN) m_tableInfo->SetFATSkipTable(*clusters, 1);
        auto record = std::make_shared<ARCHIVE_FILE_INFO>();
        copyBoundedText(record->fileName, sizeof record->fileName, entry.getShortName().text().c_str());
        copyBoundedText(record->longFileName, sizeof record->longFileName, m_longName.ansi().c_str());
        m_longName.clear();
        record->fileSize = size;
        record->startPosition = firstCluster;
        record->rescueKind = kind;
        record->clusterList = std::move(clusters);
        record->restoreType = RESTORE_FROM_CLUSTER;
        append(std::move(record));
      }
    }
  } catch (const std::bad_alloc&) {
    fail(ERROR_NOT_ENOUGH_MEMORY, 1931);
  }
}

// The clusters of a file of the given size: along its chain in the first valid FAT copy (continued
// in the second where the first leaves the card), or consecutive from its first cluster.
bool StdFATRescue::buildClusterList(ClusterList& list, uint64_t fileSize, uint32_t firstCluster, bool useFAT) const {
  list.clear();
  const uint32_t clusterBytes = m_layout.clusterBytes();
  const uint32_t last = getAvailableLastCluster();
  const auto first = getFATData(GET_FATDATA_FIRST_VALID);
  const auto second = getFATData(GET_FATDATA_SECOND_VALID);
  if (clusterBytes == 0 || !first) return false;
  std::shared_ptr<FATData> walk;
  if (useFAT) {
    if (first->isUsed(firstCluster)) {
      walk = first;
      if (!first->isChainHead(firstCluster) && !second->isChainHead(firstCluster)) return false;
    } else if (second->isUsed(firstCluster)) {
      walk = second;
      if (!second->isChainHead(firstCluster)) return false;
    } else {
      return false;
    }
  }
  if (fileSize == 0) return true;
  uint64_t remaining = fileSize;
  for (uint32_t cur = firstCluster;;) {
    remaining -= std::min<uint64_t>(remaining, clusterBytes);
    if (walk && !(remaining > 0 ? walk->hasNext(cur) : walk->isEndOfChain(cur))) break;
    list.push_back(cur);
    if (remaining == 0) return true;
    // A list longer than the card has clusters runs in a circle.
    if (list.size() > last) break;
    uint32_t next = walk ? walk->getEntry(cur) : cur + 1;
    if (walk == first && next > last) {
      walk = second;
      next = second->getEntry(cur);
    }
    if (next < 2 || next > last) break;
    cur = next;
  }
  list.clear();
  return false;
}

// Gives the clusters to one file: all of them, when none is claimed yet (nor named twice).
bool StdFATRescue::claimClusters(const ClusterList& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    const uint32_t cluster = list[i];
    if (cluster >= m_usedClusters.size() || m_usedClusters[cluster]) {
      for (size_t j = 0; j < i; ++j) m_usedClusters[list[j]] = 0;
      return false;
    }
    m_usedClusters[cluster] = 1;
  }
  m_claimedClusters += static_cast<uint32_t>(list.size());
  return true;
}

void StdFATRescue::claim(uint32_t cluster) {
  if (cluster >= m_usedClusters.size() || m_usedClusters[cluster]) return;
  m_usedClusters[cluster] = 1;
  ++m_claimedClusters;
}

void StdFATRescue::collectOrphanChains() {
  if (cancelled() || !m_fatCopies || m_fatCopies->empty()) return;
  const uint32_t clusterBytes = m_layout.clusterBytes();
  try {
    std::vector<std::shared_ptr<ClusterList>> chains;
    getFATData(GET_FATDATA_FIRST_VALID)->collectChains(m_usedClusters, getAvailableLastCluster(), chains);
    for (const auto& chain : chains) m_claimedClusters += static_cast<uint32_t>(chain->size());
    std::vector<unsigned char> cluster(clusterBytes);
    for (const auto& chain : chains) {
      if (cancelled()) return;
      if (chain->empty()) continue;
      if (chain->size() == 1) {
        // A lost directory of one cluster is no file.
        readSectors(cluster.data(), convertClusterToLBA(chain->front()), m_layout.sectorsPerCluster);
        if (clusterBytes >= 2 * kDirectoryEntryBytes && isDirectoryCluster(cluster.data(), 0, false)) continue;
      }
      auto record = std::make_shared<ARCHIVE_FILE_INFO>();
      record->rescueKind = RESCUE_KIND_FAT_ORPHAN_CHAIN;
      record->fileSize = static_cast<uint64_t>(chain->size()) * clusterBytes;
      copyBoundedText(record->fileName, sizeof record->fileName, ".DAT");
      record->startPosition = chain->front();
      record->restoreType = RESTORE_FROM_CLUSTER;
      record->clusterList = chain;
      append(std::move(record));
    }
  } catch (const std::bad_alloc&) {
    fail(ERROR_NOT_ENOUGH_MEMORY, 2146);
  }
}

void StdFATRescue::append(std::shared_ptr<ARCHIVE_FILE_INFO> record) {
  ZarnCriticalSectionLock hold(m_lock);
  m_archiveFiles->push_back(std::move(record));
}
