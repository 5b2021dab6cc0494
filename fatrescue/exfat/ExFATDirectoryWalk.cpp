// The breadth-first walk of the exFAT directory tree: from the root directory (with the allocation
// bitmap and the up-case table it names) through every subdirectory, in use or deleted, into the
// lists of in-use and deleted file entry sets.
#include <algorithm>
#include <deque>
#include <utility>

#include "common/QzSectorStream.h"
#include "fatrescue/exfat/ExFATRescue.h"

namespace {

// A directory claiming more is damaged: only its first cluster is read.
constexpr uint64_t kLargestDirectoryBytes = 256ull << 20;

}  // namespace

int ExFATRescue::walkDirectoryTree(uint32_t rootCluster) {
  const uint32_t spc = getSectorPerCluster();
  m_inUseSets = std::make_shared<EntrySetVector>();
  m_deletedSets = std::make_shared<EntrySetVector>();
  m_bitmap.reset();
  m_queuedDirectoryClusters.assign(static_cast<size_t>(getAvailableLastCluster()) + 1, false);

  ClusterList rootClusters;
  m_fileTaskForWalk->buildClusterList(rootClusters, rootCluster, 0, 1, 0);
  if (rootClusters.empty() || rootClusters.size() * getClusterBufferSize() > kLargestDirectoryBytes)
    rootClusters.assign(1, rootCluster);
  auto root = readRootDirectory(rootClusters, spc);

  std::deque<std::pair<ClusterList, std::shared_ptr<DirectoryEntryDataManagerEx>>> queue;
  flagDirectoryClusters(rootClusters, false);
  queue.emplace_back(rootClusters, root);
  readSystemTables(*root, spc);

  int fileSetSeen = 0;
  for (uint32_t index = 0; !queue.empty();) {
    if (m_cancel) return 0;
    auto& [clusters, directory] = queue.front();
    if (!directory->isLoaded()) readDirectory(*directory, clusters, spc);
    auto set = std::make_shared<DirectoryEntryDataControlEx>();
    if (!directory->getEntrySet(index, *set)) {
      queue.pop_front();
      index = 0;
      continue;
    }
    ++index;
    if (set->isDirectory()) {
      if (!isWalkedDirectory(*set)) continue;
      ClusterList subdirectory = directoryClusters(set->getFirstCluster(), set->getDataLength(), set->isFatChain());
      if (subdirectory.empty()) continue;
      flagDirectoryClusters(subdirectory, !set->isInUse());
      queue.emplace_back(std::move(subdirectory), std::make_shared<DirectoryEntryDataManagerEx>());
      continue;
    }
    fileSetSeen = 1;
    (set->isInUse() ? m_inUseSets : m_deletedSets)->push_back(std::move(set));
  }
  return fileSetSeen;
}

// The root read where the geometry puts it, or 12 sectors earlier when only that reading holds a
// root directory: the boot sector in hand was the backup boot region's copy.
std::shared_ptr<DirectoryEntryDataManagerEx> ExFATRescue::readRootDirectory(const ClusterList& clusters, uint32_t spc) {
  auto root = std::make_shared<DirectoryEntryDataManagerEx>();
  readDirectory(*root, clusters, spc);
  const uint64_t heap = m_stream->getClusterHeapOffset();
  if (root->isRootDirectory() || m_bsr->lba < kBackupBootRegion || heap <= kBackupBootRegion) return root;
  m_stream->setClusterHeapOffset(heap - kBackupBootRegion);
  auto earlier = std::make_shared<DirectoryEntryDataManagerEx>();
  readDirectory(*earlier, clusters, spc);
  if (!earlier->isRootDirectory()) {
    m_stream->setClusterHeapOffset(heap);
    return root;
  }
  m_bsr->lba -= kBackupBootRegion;
  // Carving, the plug-ins and the restores map clusters through the table: it moves along.
  tableInfo()->setDataStartLBA(convertClusterToLBA(2));
  return earlier;
}

// The allocation bitmap and the up-case table that the root names: their clusters are the
// system's own, and the bitmap is read. Neither claims more than the card holds.
void ExFATRescue::readSystemTables(const DirectoryEntryDataManagerEx& root, uint32_t spc) {
  const uint64_t lastCluster = getAvailableLastCluster();
  const uint64_t largestBitmap = lastCluster >= 2 ? (lastCluster - 2) / 8 + 1 : 0;
  DirectoryEntryDataControlEx entry;
  if (root.getAllocationBitmapEntry(entry)) {
    ClusterList clusters;
    const uint64_t length = std::min(entry.getDataLength(), largestBitmap);
    if (m_fileTaskForWalk->buildClusterList(clusters, entry.getFirstCluster(), length, 0, 1)) {
      auto bitmap = std::make_shared<AllocationBitmapData>();
      readAllocationBitmap(*bitmap, clusters, spc);
      // The walk asks the bitmap about deleted directories already.
      bitmap->setLastCluster(getAvailableLastCluster());
      tableInfo()->SetFATSkipTable(clusters, 1);
      m_bitmap = std::move(bitmap);
    }
  }
  if (root.getUpcaseTableEntry(entry)) {
    ClusterList clusters;
    if (m_fileTaskForWalk->buildClusterList(clusters, entry.getFirstCluster(), entry.getDataLength(), 0, 1))
      tableInfo()->SetFATSkipTable(clusters, 1);
  }
}

// A deleted directory whose first cluster the bitmap marks allocated has been overwritten: its
// cluster now belongs to a live file, and reading it as a directory would only find garbage.
bool ExFATRescue::isWalkedDirectory(const DirectoryEntryDataControlEx& set) const {
  return set.isInUse() || !m_bitmap || !m_bitmap->isAllocatedCluster(set.getFirstCluster());
}

// A subdirectory's clusters; empty when the directory is not to be walked: its first cluster lies
// outside the card, or it leads back to a directory already queued.
ClusterList ExFATRescue::directoryClusters(uint32_t firstCluster, uint64_t size, int alongFAT) {
  if (firstCluster < 2 || firstCluster > getAvailableLastCluster()) return {};
  ClusterList clusters;
  if (!m_fileTaskForWalk->buildClusterList(clusters, firstCluster, size, alongFAT, 1) && clusters.empty())
    clusters.assign(1, firstCluster);
  if (clusters.size() * getClusterBufferSize() > kLargestDirectoryBytes) clusters.assign(1, firstCluster);
  for (uint32_t c : clusters)
    if (c < m_queuedDirectoryClusters.size() && m_queuedDirectoryClusters[c]) return {};
  return clusters;
}

// Directory clusters are accounted for; a deleted directory's only where the bitmap shows them
// free, since an allocated one now belongs to a live file.
void ExFATRescue::flagDirectoryClusters(const ClusterList& clusters, bool deleted) {
  const auto table = tableInfo();
  for (uint32_t c : clusters) {
    if (c < m_queuedDirectoryClusters.size()) m_queuedDirectoryClusters[c] = true;
    if (!deleted || !m_bitmap || !m_bitmap->isAllocatedCluster(c)) table->SetFATSkipTable(c, 1);
  }
}
