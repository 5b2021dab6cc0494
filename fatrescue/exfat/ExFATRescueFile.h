#pragma once
// The exFAT file passes: turn the entry sets of the directory walk, the FAT chains and the allocation
// bitmap into found-file records. The rescue level decides which passes run and how strictly; a set
// that fails a test waits in a queue for a retry that relaxes that test, and every cluster goes to
// the first record that claims it (a private copy of the skip table records the claims).
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "fatrescue/ArchiveFileInfo.h"
#include "fatrescue/FATData.h"
#include "fatrescue/FATRescueInterface.h"
#include "fatrescue/FATTableInfo.h"
#include "fatrescue/exfat/AllocationBitmapData.h"
#include "fatrescue/exfat/DirectoryEntryDataControlEx.h"

class QzSectorStream;

using EntrySetVector = std::vector<std::shared_ptr<DirectoryEntryDataControlEx>>;

// The mode in which a set is tried: 0 to 5 label first attempts (all treated alike), 6 to 8 retries.
enum E_EXEC_FES_RESCUE_LEVEL : int {
  FES_LIVE_FAT_BITMAP = 0,
  FES_FAT = 1,
  FES_LIVE_BITMAP = 2,
  FES_DELETED = 3,
  FES_CONTIGUOUS_FAT_CHAINED = 4,
  FES_CONTIGUOUS = 5,
  FES_RETRY_REPAIR = 6,      // the strict check said bad: check again leniently
  FES_RETRY_CONTIGUOUS = 7,  // chain or cluster count failed: no check, consecutive clusters, size fitted
  FES_RETRY_NO_BITMAP = 8,   // not all allocated in the bitmap: as 7, and no bitmap test
};

class CExFATRescueFile {
 public:
  // Sets waiting for a retry, each with the mode of its retry.
  using DeferredQueue = std::deque<std::pair<E_EXEC_FES_RESCUE_LEVEL, std::shared_ptr<DirectoryEntryDataControlEx>>>;

  explicit CExFATRescueFile(std::shared_ptr<FATData> fat);

  void run(E_RESCUE_LEVEL level, std::shared_ptr<ArchiveFileVector> archiveFiles,
           std::shared_ptr<AllocationBitmapData> bitmap, std::shared_ptr<EntrySetVector> inUseSets,
           std::shared_ptr<EntrySetVector> deletedSets, std::shared_ptr<FATTableInfo> tableInfo);

  // The clusters of a file: along the FAT, or `size` bytes of consecutive clusters. Clusters outside
  // 2..last are refused. The list keeps what was appended, also when the result is 0.
  int buildClusterList(ClusterList& list, uint32_t firstCluster, uint64_t size, int alongFAT, int checkCount);
  int isClusterCountMatching(uint32_t count, uint64_t size) const;

  const std::shared_ptr<FATData>& getFATData() const { return m_fat; }
  void setLastCluster(uint32_t cluster) { m_lastCluster = cluster; }
  uint32_t getLastCluster() const { return m_lastCluster; }
  void setCancel(int cancel) { m_cancel = cancel; }
  int getCancel() const { return m_cancel; }

 private:
  // One pass over a set list; the retries it queues are drained with the same tests.
  struct SetPass {
    bool deletedList;
    enum Filter { ALL_SETS, NO_FAT_CHAIN_SETS, FAT_CHAIN_SETS } filter;
    int useFAT;
    int requireBitmap;
    E_EXEC_FES_RESCUE_LEVEL mode;
    bool flagEngineTable;
    int orphansAfter;  // -1 none, else collectOrphanChains(orphansAfter)
    bool allocatedClustersAfter;
  };

  void runPasses(const std::vector<SetPass>& passes);
  void runSetPass(const SetPass& pass);
  int makeClusterList(const std::shared_ptr<DirectoryEntryDataControlEx>& set, ClusterList& list, int useFAT,
                      int requireBitmap, E_EXEC_FES_RESCUE_LEVEL mode);
  void drainDeferredQueue(int useFAT, int requireBitmap);
  void collectOrphanChains(int requireBitmap);
  void collectAllocatedClusters();
  void addEntrySetRecord(const DirectoryEntryDataControlEx& set, ClusterList list, E_RESCUE_KIND kind);
  void addRecord(const char* name, uint64_t size, std::shared_ptr<ClusterList> clusters, E_RESCUE_KIND kind);
  int buildChain(ClusterList& list, uint32_t firstCluster);
  void defer(E_EXEC_FES_RESCUE_LEVEL mode, const std::shared_ptr<DirectoryEntryDataControlEx>& set);
  uint32_t bytesPerCluster() const;
  bool isCancelled() const { return m_cancel != 0; }

  QzSectorStream* m_stream;
  std::shared_ptr<FATData> m_fat;
  std::shared_ptr<AllocationBitmapData> m_bitmap;
  std::shared_ptr<EntrySetVector> m_inUseSets;
  std::shared_ptr<EntrySetVector> m_deletedSets;
  std::shared_ptr<FATTableInfo> m_tableInfo;
  std::shared_ptr<FATTableInfo> m_skipTable;
  std::shared_ptr<ArchiveFileVector> m_archiveFiles;
  std::shared_ptr<DeferredQueue> m_deferred;
  std::shared_ptr<std::vector<std::shared_ptr<ClusterList>>> m_orphanChains;
  uint32_t m_lastCluster = 0;
  std::atomic<int> m_cancel{0};
  std::vector<bool> m_inChain;  // loop test of a FAT chain; cleared again after each chain
};
