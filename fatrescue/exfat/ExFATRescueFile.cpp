/*
 * Turns directory entry sets, FAT chains and bitmap bits into records of found files. run()
 * chooses the passes for the rescue level, ordered so that stronger evidence claims its clusters
 * first. Records flag their clusters in m_skipTable, a private copy of the engine's table, and
 * later passes leave flagged clusters alone. Entry sets that fail a test wait in m_deferred and
 * are retried under looser rules right after their pass. The last cluster must be set before
 * run(), since it bounds the chains and runs built here.
 */
#include "fatrescue/exfat/ExFATRescueFile.h"

#include "common/BoundedText.h"
#include "common/QzSectorStream.h"

namespace {

// The kind of rescue follows from the tests a pass applies.
E_RESCUE_KIND kindOf(int useFAT, int requireBitmap) {
  if (useFAT) return requireBitmap ? RESCUE_KIND_EXFAT_FAT_BITMAP : RESCUE_KIND_EXFAT_FAT;
  return requireBitmap ? RESCUE_KIND_EXFAT_BITMAP : RESCUE_KIND_EXFAT_CONTIGUOUS;
}

// FES_RETRY_REPAIR is left out on purpose: a set queued for repair still has to go through
// check().
bool isRetry(E_EXEC_FES_RESCUE_LEVEL mode) { return mode == FES_RETRY_CONTIGUOUS || mode == FES_RETRY_NO_BITMAP; }

// ceil(size / bytesPerCluster), in full: a lying size asks for more clusters than a card has, and
// is refused for that, rather than wrapping round to a small count. 0 without a cluster size.
uint64_t clustersFor(uint64_t size, uint32_t bytesPerCluster) {
  if (bytesPerCluster == 0) return 0;
  // 70,000 bytes in clusters of 32,768 fill 2 and part of a third, so 3. Adding the remainder as a
  // separate step avoids the overflow that rounding up first would risk with sizes near 2^64.
  return size / bytesPerCluster + (size % bytesPerCluster ? 1 : 0);
}

}  // namespace

CExFATRescueFile::CExFATRescueFile(std::shared_ptr<FATData> fat)
    : m_stream(QzSectorStream::GetInstance()), m_fat(std::move(fat)) {}

uint32_t CExFATRescueFile::bytesPerCluster() const {
  return m_stream->getNumberOfSectorsPerCluster(0) * m_stream->getDefaultNumberOfBytesPerSector();
}

int CExFATRescueFile::isClusterCountMatching(uint32_t count, uint64_t size) const {
  return count == clustersFor(size, bytesPerCluster());
}

// Along the FAT from the first cluster; a loop, a free or reserved entry, or a cluster outside the
// card ends it without success.
int CExFATRescueFile::buildChain(ClusterList& list, uint32_t firstCluster) {
  if (!m_fat) return 0;
  // Kept between calls so that a chain costs only its own length. That relies on every mark being
  // false again when the method returns.
  if (m_inChain.size() < m_fat->getCount()) m_inChain.resize(m_fat->getCount());
  int result = 0;
  for (uint32_t c = firstCluster;;) {
    // The range tests stand ahead of the lookups that use c as an index. For links 5, 6, 5 the
    // third step finds 5 already marked and ends the chain without success.
    if (isCancelled() || c < 2 || c > m_lastCluster || !m_fat->isUsed(c) || m_inChain[c]) break;
    list.push_back(c);
    m_inChain[c] = true;
    if (m_fat->isEndOfChain(c)) {
      result = 1;
      break;
    }
    c = m_fat->getEntry(c);
    if (c == 0) {
      result = 1;
      break;
    }
  }
  // Only the visited marks are undone, on failure as well; one left behind would make a later
  // chain look like a loop.
  for (uint32_t c : list) m_inChain[c] = false;
  return result;
}

// Along the FAT, the chain alone decides the length, and size matters only when checkCount asks
// for a match. Otherwise the list is a plain run: first cluster 10 and 3 clusters give 10, 11 and
// 12.
int CExFATRescueFile::buildClusterList(ClusterList& list, uint32_t firstCluster, uint64_t size, int alongFAT,
                                       int checkCount) {
  const uint64_t count = clustersFor(size, bytesPerCluster());
  list.clear();
  if (alongFAT) {
    if (!buildChain(list, firstCluster)) return 0;
  } else {
    // A run that would leave the card is refused whole, before any of it is built.
    if (count != 0 && (firstCluster < 2 || firstCluster + count - 1 > m_lastCluster)) return 0;
    list.reserve(count);
    for (uint64_t i = 0; i < count; ++i) list.push_back(static_cast<uint32_t>(firstCluster + i));
  }
  return !checkCount || list.size() == count;
}

void CExFATRescueFile::defer(E_EXEC_FES_RESCUE_LEVEL mode, const std::shared_ptr<DirectoryEntryDataControlEx>& set) {
  m_deferred->emplace_back(mode, set);
}

// Tests a set in a fixed order: its own check, the cluster list, the length, the bitmap, then the
// skip table. A set that fails one of the middle tests is queued with the retry mode that relaxes
// it, and 0 is returned for now.
int CExFATRescueFile::makeClusterList(const std::shared_ptr<DirectoryEntryDataControlEx>& set, ClusterList& list,
                                      int useFAT, int requireBitmap, E_EXEC_FES_RESCUE_LEVEL mode) {
  if (!m_tableInfo) return 0;
  // A set reaches the two retry modes only after passing this check, so it is not repeated.
  if (!isRetry(mode)) {
    const int checked = set->check(mode == FES_RETRY_REPAIR);
    if (checked == DirectoryEntryDataControlEx::CHECK_BAD) defer(FES_RETRY_REPAIR, set);
    if (checked != DirectoryEntryDataControlEx::CHECK_GOOD) return 0;
  }
  const uint64_t size = set->getDataLength();
  const uint32_t first = set->getFirstCluster();
  // A set not marked as chained lies in one run, so it is laid out from its first cluster even
  // when a FAT is available.
  if (useFAT && set->isFatChain()) {
    if (!buildClusterList(list, first, size, 1, 0)) {
      if (!isRetry(mode)) {
        defer(FES_RETRY_CONTIGUOUS, set);
        return 0;
      }
      // On a retry the FAT gets another try first; only then is the file taken as one contiguous
      // run.
      if (!buildClusterList(list, first, size, 0, 0)) return 0;
    }
    if (!isClusterCountMatching(static_cast<uint32_t>(list.size()), size)) {
      if (!isRetry(mode)) {
        defer(FES_RETRY_CONTIGUOUS, set);
        return 0;
      }
      // On a retry the chain is believed over the entry: a size of 100,000 bytes would need 4
      // clusters of 32,768, but a chain of 2 sets it to 65,536.
      set->setDataLength(static_cast<uint64_t>(list.size()) * bytesPerCluster());
    }
  } else if (!buildClusterList(list, first, size, 0, 0)) {
    return 0;
  }
  // A set retried for its chain can still be queued once more here; in FES_RETRY_NO_BITMAP the
  // test is skipped, so it does not come back a second time.
  if (requireBitmap && mode != FES_RETRY_NO_BITMAP && !(m_bitmap && m_bitmap->isAllocatedClusters(list))) {
    defer(FES_RETRY_NO_BITMAP, set);
    return 0;
  }
  return m_skipTable->isSkipAnalyzeCluster(list) == 0;
}

void CExFATRescueFile::addRecord(const char* name, uint64_t size, std::shared_ptr<ClusterList> clusters,
                                 E_RESCUE_KIND kind) {
  auto record = std::make_shared<ARCHIVE_FILE_INFO>();
  copyBoundedText(record->fileName, sizeof record->fileName, name);
  record->fileSize = size;
  // Read before the next line moves the pointer away.
  record->startPosition = clusters->front();
  record->clusterList = std::move(clusters);
  record->restoreType = RESTORE_FROM_CLUSTER;
  record->rescueKind = kind;
  m_archiveFiles->push_back(std::move(record));
}

void CExFATRescueFile::addEntrySetRecord(const DirectoryEntryDataControlEx& set, ClusterList list, E_RESCUE_KIND kind) {
  // Flagged before the list is moved into the record.
  m_skipTable->SetFATSkipTable(list, 1);
  addRecord(set.getShortFileName().c_str(), set.getDataLength(), std::make_shared<ClusterList>(std::move(list)), kind);
  copyBoundedText(m_archiveFiles->back()->longFileName, sizeof m_archiveFiles->back()->longFileName,
                  set.getLongFileName().c_str());
}

// Sets queued again while draining go to the back and are handled in this same loop, so the queue
// is empty before the next pass unless the work is cancelled.
void CExFATRescueFile::drainDeferredQueue(int useFAT, int requireBitmap) {
  while (!m_deferred->empty() && !isCancelled()) {
    const auto [mode, set] = m_deferred->front();
    ClusterList list;
    if (makeClusterList(set, list, useFAT, requireBitmap, mode))
      addEntrySetRecord(*set, std::move(list), kindOf(useFAT, requireBitmap));
    m_deferred->pop_front();
  }
}

void CExFATRescueFile::runSetPass(const SetPass& pass) {
  const auto& sets = pass.deletedList ? m_deletedSets : m_inUseSets;
  if (!sets) return;
  for (const auto& set : *sets) {
    if (isCancelled()) return;
    // With FAT_CHAIN_SETS a set without a chain is skipped, and with the opposite filter a set
    // with one.
    if (pass.filter != SetPass::ALL_SETS && (pass.filter == SetPass::FAT_CHAIN_SETS) != (set->isFatChain() != 0))
      continue;
    ClusterList list;
    if (!makeClusterList(set, list, pass.useFAT, pass.requireBitmap, pass.mode)) continue;
    // Also marks the engine's own table, not just the copy; it must come before the list is moved
    // away.
    if (pass.flagEngineTable) m_tableInfo->SetFATSkipTable(list, 1);
    addEntrySetRecord(*set, std::move(list), kindOf(pass.useFAT, pass.requireBitmap));
  }
}

void CExFATRescueFile::collectOrphanChains(int requireBitmap) {
  if (!m_fat || !m_tableInfo) return;
  // Chains are gathered once per run, from clusters unclaimed at that moment. A second call reuses
  // them with a looser test, and the skip table sorts out those claimed since.
  if (!m_orphanChains) {
    std::vector<uint8_t> claimed;
    m_skipTable->GetFATSkipTable(claimed);
    m_orphanChains = std::make_shared<std::vector<std::shared_ptr<ClusterList>>>();
    m_fat->collectChains(claimed, m_lastCluster, *m_orphanChains);
  }
  const uint32_t clusterBytes = bytesPerCluster();
  for (const auto& chain : *m_orphanChains) {
    if (isCancelled()) return;
    if (chain->empty() || m_skipTable->isSkipAnalyzeCluster(*chain)) continue;
    if (requireBitmap && !(m_bitmap && m_bitmap->isAllocatedClusters(*chain))) continue;
    m_skipTable->SetFATSkipTable(*chain, 1);
    // No entry gives the real length, so whole clusters are counted: 3 clusters of 32,768 give
    // 98,304 bytes.
    addRecord(".DAT", static_cast<uint64_t>(chain->size()) * clusterBytes, chain,
              requireBitmap ? RESCUE_KIND_EXFAT_ORPHAN_BITMAP : RESCUE_KIND_EXFAT_ORPHAN);
  }
}

void CExFATRescueFile::collectAllocatedClusters() {
  if (!m_bitmap || !m_tableInfo) return;
  const uint32_t clusterBytes = bytesPerCluster();
  // The counter has 64 bits so that the loop also ends when the last cluster is the highest 32-bit
  // value. Each cluster becomes its own record, as nothing here tells which ones belong together.
  for (uint64_t c = 2; c <= m_lastCluster; ++c) {
    if (isCancelled()) return;
    const auto cluster = static_cast<uint32_t>(c);
    if (m_skipTable->isSkipAnalyzeCluster(cluster) || !m_bitmap->isAllocatedCluster(cluster)) continue;
    m_skipTable->SetFATSkipTable(cluster, 1);
    addRecord(".DAT", clusterBytes, std::make_shared<ClusterList>(1, cluster), RESCUE_KIND_EXFAT_BITMAP_CLUSTER);
  }
}

void CExFATRescueFile::runPasses(const std::vector<SetPass>& passes) {
  for (const SetPass& pass : passes) {
    runSetPass(pass);
    // Drained before the orphans are collected, so that retried sets, which have names, claim
    // their clusters first.
    drainDeferredQueue(pass.useFAT, pass.requireBitmap);
    // A negative value means no orphan step; 0 or 1 is passed on as the bitmap requirement.
    if (pass.orphansAfter >= 0) collectOrphanChains(pass.orphansAfter);
    if (pass.allocatedClustersAfter) collectAllocatedClusters();
  }
}

void CExFATRescueFile::run(E_RESCUE_LEVEL level, std::shared_ptr<ArchiveFileVector> archiveFiles,
                           std::shared_ptr<AllocationBitmapData> bitmap, std::shared_ptr<EntrySetVector> inUseSets,
                           std::shared_ptr<EntrySetVector> deletedSets, std::shared_ptr<FATTableInfo> tableInfo) {
  m_archiveFiles = std::move(archiveFiles);
  m_bitmap = std::move(bitmap);
  m_inUseSets = std::move(inUseSets);
  m_deletedSets = std::move(deletedSets);
  m_tableInfo = std::move(tableInfo);
  // Copied so that flags set by the passes stay out of the engine's table, except where a pass
  // asks for it.
  m_skipTable = m_tableInfo ? std::make_shared<FATTableInfo>(*m_tableInfo) : nullptr;
  m_deferred = std::make_shared<DeferredQueue>();
  m_orphanChains.reset();
  if (!m_archiveFiles || !m_skipTable) return;

  using P = SetPass;
  switch (level) {
    case RESCUE_LEVEL_EXFAT_FAT: collectOrphanChains(0); break;
    case RESCUE_LEVEL_EXFAT_ENTRIES:
      // Without a FAT, sets marked contiguous come first because their layout is known; for
      // chained ones a single run is only assumed.
      runPasses({{false, P::NO_FAT_CHAIN_SETS, 0, 0, FES_CONTIGUOUS, false, -1, false},
                 {false, P::FAT_CHAIN_SETS, 0, 0, FES_CONTIGUOUS_FAT_CHAINED, false, -1, false},
                 {true, P::NO_FAT_CHAIN_SETS, 0, 0, FES_CONTIGUOUS, false, -1, false},
                 {true, P::FAT_CHAIN_SETS, 0, 0, FES_CONTIGUOUS_FAT_CHAINED, false, -1, false}});
      break;
    case RESCUE_LEVEL_EXFAT_ENTRIES_FAT:
      runPasses({{false, P::ALL_SETS, 1, 0, FES_FAT, false, -1, false},
                 {true, P::ALL_SETS, 1, 0, FES_DELETED, false, 0, false}});
      break;
    case RESCUE_LEVEL_EXFAT_BITMAP: collectAllocatedClusters(); break;
    case RESCUE_LEVEL_EXFAT_FAT_BITMAP:
      // Chains the bitmap confirms come first, then the other chains, then single allocated
      // clusters that are left.
      collectOrphanChains(1);
      collectOrphanChains(0);
      collectAllocatedClusters();
      break;
    case RESCUE_LEVEL_EXFAT_ENTRIES_BITMAP:
      // Deleted sets are not held against the bitmap, since deleting a file frees its clusters
      // there.
      runPasses({{false, P::ALL_SETS, 0, 1, FES_LIVE_BITMAP, false, -1, false},
                 {true, P::ALL_SETS, 0, 0, FES_DELETED, false, -1, true}});
      break;
    case RESCUE_LEVEL_EXFAT_FULL:
      // Orphan chains the bitmap marks allocated are claimed before the deleted sets; the
      // remaining chains and single clusters follow after them.
      runPasses({{false, P::ALL_SETS, 1, 1, FES_LIVE_FAT_BITMAP, true, 1, false},
                 {true, P::ALL_SETS, 1, 0, FES_FAT, false, 0, true}});
      break;
    default: break;
  }
}
