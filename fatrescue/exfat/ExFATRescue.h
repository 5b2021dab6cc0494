#pragma once
// The exFAT file-system engine. Its analysis takes the geometry from the exFAT boot sector, or
// rebuilds it from the root directory and the FAT found on the card; loads the FAT; walks the
// directory tree breadth-first into lists of in-use and deleted entry sets; reads the allocation
// bitmap; grades the result as a rescue level and lets the file passes turn it into found files.
// Its archive pass copies the found files' data into the work archive. Nothing is written to the card.
//
// The analysis runs on a worker while the GUI thread cancels and asks for progress: the pointers the
// worker replaces are read under a lock, the flags and the progress are atomic.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/ZarnCriticalSection.h"
#include "fatrescue/ArchiveFileInfo.h"
#include "fatrescue/BootRecords.h"
#include "fatrescue/FATData.h"
#include "fatrescue/FATRescueInterface.h"
#include "fatrescue/FATTableInfo.h"
#include "fatrescue/exfat/AllocationBitmapData.h"
#include "fatrescue/exfat/DirectoryEntryDataManagerEx.h"
#include "fatrescue/exfat/ExFATRescueFile.h"

class QzSectorStream;

class ExFATRescue : public FATRescueInterface {
 public:
  ExFATRescue(std::shared_ptr<MBRData> mbr, std::shared_ptr<BSRData> bsr);
  ~ExFATRescue() override;

  void setArchiveFileInfo(uint32_t archiveFileSize, uint32_t archiveFileCount) override;
  ZarnCriticalSection* getCriticalSection() override { return &m_lock; }
  E_RESCUE_LEVEL run(int mode) override;
  uint64_t convertClusterToLBA(uint32_t cluster) const override;
  std::shared_ptr<ArchiveFileVector> getArchiveFileVector() override;
  void setTempFolder(const char* folder) override;
  uint32_t getClusterBufferSize() const override;
  uint32_t getSectorPerCluster() const override;
  std::shared_ptr<FATTableInfo> getSkipFATTableInfo() override;
  uint32_t getRescueProgress() const override;
  void setCancel(int cancel) override;
  int getCancel() const override { return m_cancel; }

 private:
  struct Geometry;
  // The backup boot region lies this many sectors after the main one.
  static constexpr uint64_t kBackupBootRegion = 12;

  void analyze();
  // Each answers the FAT copy it loaded, or null when it placed none.
  std::shared_ptr<FATData> takeBootSectorGeometry();
  std::shared_ptr<FATData> rebuildGeometry();
  void walkAndList();
  uint32_t computeLastCluster();
  void loadFAT(FATData& fat, uint64_t lba, uint32_t sectors);
  int loadAndCheckFAT(FATData& fat, uint64_t lba, uint32_t sectors);
  int searchFAT(uint64_t& lba);
  int searchUpcaseTable(uint64_t& lba);
  int searchRootDirectory();
  bool rootGeometryFits(const DirectoryEntryDataManagerEx& root, const Geometry& geometry);
  void storeGeometry(const Geometry& geometry);
  uint64_t searchLimit() const;
  int walkDirectoryTree(uint32_t rootCluster);
  ClusterList directoryClusters(uint32_t firstCluster, uint64_t size, int alongFAT);
  std::shared_ptr<DirectoryEntryDataManagerEx> readRootDirectory(const ClusterList& clusters, uint32_t spc);
  void readSystemTables(const DirectoryEntryDataManagerEx& root, uint32_t spc);
  bool isWalkedDirectory(const DirectoryEntryDataControlEx& set) const;
  void flagDirectoryClusters(const ClusterList& clusters, bool deleted);
  void readDirectory(DirectoryEntryDataManagerEx& manager, const ClusterList& clusters, uint32_t spc);
  void readAllocationBitmap(AllocationBitmapData& bitmap, const ClusterList& clusters, uint32_t spc);
  std::vector<uint8_t> readClusters(const ClusterList& clusters, uint32_t spc, unsigned long outOfMemoryLine);
  void runFilePass(E_RESCUE_LEVEL level);
  void publishProgress();
  void archive();

  // Shared with the GUI thread: replaced under m_pointerLock.
  void replaceResults(std::shared_ptr<ArchiveFileVector> files, std::shared_ptr<FATDataVector> fatCopies);
  void setTableInfo(std::shared_ptr<FATTableInfo> table);
  void setFileTask(std::shared_ptr<CExFATRescueFile> task);
  std::shared_ptr<FATTableInfo> tableInfo() const;

  ZarnCriticalSection m_lock;  // guards nothing here: the controller holds it while it copies the list
  QzSectorStream* m_stream;
  std::shared_ptr<MBRData> m_mbr;
  std::shared_ptr<BSRData> m_bsr;

  mutable std::mutex m_pointerLock;
  std::shared_ptr<CExFATRescueFile> m_fileTask;
  std::shared_ptr<FATDataVector> m_fatCopies;
  std::shared_ptr<FATTableInfo> m_tableInfo;
  std::shared_ptr<ArchiveFileVector> m_archiveFiles;

  std::shared_ptr<CExFATRescueFile> m_fileTaskForWalk;  // the worker's own reference to m_fileTask
  std::shared_ptr<AllocationBitmapData> m_bitmap;
  std::shared_ptr<EntrySetVector> m_inUseSets;
  std::shared_ptr<EntrySetVector> m_deletedSets;
  std::vector<bool> m_queuedDirectoryClusters;  // stops a walk that would run in a cycle

  char m_tempFolder[261] = {};
  uint32_t m_archiveFileSize = 0;
  uint32_t m_archiveFileCount = 0;
  uint32_t m_archiveNumber = 0;
  std::atomic<int> m_cancel{0};
  std::atomic<int> m_analyzeFinished{0};
  std::atomic<uint32_t> m_progress{0};
};
