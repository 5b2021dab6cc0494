#pragma once
// The FAT12/16/32 engine: establishes the volume's geometry from its boot sector or rebuilds it from
// the FAT copies or the card's size, reads and grades the FAT copies, walks the directory tree, and
// lists every file it can rebuild (live and deleted entries, orphan chains, lost directories).
// Nothing is written to the card; repairs are made in memory.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ZarnCriticalSection.h"
#include "fatrescue/DirectoryEntry.h"
#include "fatrescue/FATData.h"
#include "fatrescue/FATRescueInterface.h"
#include "fatrescue/FATTableInfo.h"
#include "fatrescue/FATVolumeLayout.h"

class MBRData;
class PBRData;
class QzSectorStream;
class SectorRunObserver;

class StdFATRescue : public FATRescueInterface {
 public:
  StdFATRescue(std::shared_ptr<MBRData> mbr, std::shared_ptr<PBRData> pbr);
  ~StdFATRescue() override;

  void setArchiveFileInfo(uint32_t archiveFileSize, uint32_t archiveFileCount) override;
  ZarnCriticalSection* getCriticalSection() override { return &m_lock; }
  E_RESCUE_LEVEL run(int mode) override;
  uint64_t convertClusterToLBA(uint32_t cluster) const override { return m_layout.clusterToSector(cluster); }
  std::shared_ptr<ArchiveFileVector> getArchiveFileVector() override;
  void setTempFolder(const char* folder) override;
  uint32_t getClusterBufferSize() const override { return m_layout.clusterBytes(); }
  uint32_t getSectorPerCluster() const override { return m_layout.sectorsPerCluster; }
  std::shared_ptr<FATTableInfo> getSkipFATTableInfo() override;
  uint32_t getRescueProgress() const override;
  void setCancel(int cancel) override;
  int getCancel() const override { return m_cancel; }

  // How the data-area scan read the card: the runs of unflagged clusters and the reads they took.
  struct DataAreaScanStatistics {
    uint64_t runs = 0;
    uint64_t reads = 0;
  };
  DataAreaScanStatistics getDataAreaScanStatistics() const { return m_scanStatistics; }
  // Told of every run the data-area scan reads, so that the later scans need not read it again.
  void setSectorRunObserver(std::shared_ptr<SectorRunObserver> observer) { m_sectorRunObserver = std::move(observer); }

 private:
  // Entry types of checkFileEntry.
  enum EntryType { LIVE_FILE = 1, DELETED_FILE = 2, ANY_FILE = 3, INDEX_FILE = 4 };

  // Every throw of the engine names this source file; the line is the site's own.
  [[noreturn]] static void fail(uint32_t code, uint32_t line);

  // The analysis and its geometry.
  void analyze();
  void rebuildGeometry();
  bool rebuildFromFATPair(uint64_t first, uint64_t second);
  void rebuildByCapacity();
  void rebuildParameterBlock(uint8_t sectorsPerCluster, uint16_t rootEntries, uint16_t reservedSectors,
                             uint32_t fatSectors, bool fat32);
  bool hasPartitionEntry() const;
  void refreshLayout(bool bootSectorValid);
  uint32_t findLastCluster() const;
  bool readFATCopies();
  bool someCopyHasAllocations() const;
  uint64_t cardBytes() const;
  std::shared_ptr<FATData> getFATData(GET_FATDATA which) const;
  bool cancelled() const { return m_cancel != 0; }

  // The directory tree.
  int checkFileEntry(DirectoryEntryDataControl entry, EntryType type);
  bool isSubdirectoryEntry(const DirectoryEntryDataControl& entry) const;
  bool isDirectoryCluster(DirectoryEntryDataManager& directory, uint32_t parent, bool checkParent) const;
  bool isDirectoryCluster(unsigned char* bytes, uint32_t parent, bool checkParent) const;
  void walkRootDirectory();
  void walkDirectory(uint32_t cluster, uint32_t parent, bool continuation, bool& stop);
  void walkContinuation(uint32_t cluster, uint32_t parent, bool& stop);
  void leaveDirectory();
  bool hasFileEntries();
  std::shared_ptr<DirectoryEntryDataManager> readDirectory(uint64_t sector, uint32_t sectors);
  // Answers how many of the sectors the card holds; those beyond its end are zeros.
  uint32_t readSectors(unsigned char* buffer, uint64_t sector, uint32_t sectors) const;
  void flagDirectory(uint32_t cluster);

  // Mode 1: the found files' data into the work archive, as far as the limit allows.
  void archiveFoundFiles();

  // The listing passes.
  void runLevelPass();
  void scanDataAreaForDirectories();
  void examineScannedCluster(uint32_t cluster, unsigned char* bytes);
  void collectFiles(bool useFAT, EntryType type, E_RESCUE_KIND kind);
  bool buildClusterList(ClusterList& list, uint64_t fileSize, uint32_t firstCluster, bool useFAT) const;
  bool claimClusters(const ClusterList& list);
  void collectOrphanChains();
  void claim(uint32_t cluster);
  void append(std::shared_ptr<ARCHIVE_FILE_INFO> record);

  ZarnCriticalSection m_lock;  // guards m_archiveFiles and the pointers the getters hand out
  QzSectorStream* m_stream;
  std::shared_ptr<MBRData> m_mbr;
  std::shared_ptr<PBRData> m_pbr;
  std::shared_ptr<FATDataVector> m_fatCopies;
  std::shared_ptr<DirectoryList> m_directories;
  std::shared_ptr<FATTableInfo> m_tableInfo;
  std::shared_ptr<ArchiveFileVector> m_archiveFiles;
  std::vector<uint8_t> m_usedClusters;  // 1 = claimed by a directory, a file, an orphan chain, a bad cluster
  std::string m_tempFolder;
  FATVolumeLayout m_layout;
  bool m_mbrSynthesized = false;
  bool m_bpbSynthesized = false;
  uint32_t m_archiveFileSize = 0x20000000;
  uint32_t m_archiveFileCount = 1;
  uint32_t m_archiveNumber = 0;
  uint32_t m_directoryDepth = 0;
  std::atomic<int> m_cancel{0};
  std::atomic<bool> m_finished{false};
  // Progress inputs, read by the GUI thread while the analysis runs.
  std::atomic<bool> m_claimsCounted{false};
  std::atomic<uint32_t> m_claimedClusters{0};
  LongFileName m_longName;
  DataAreaScanStatistics m_scanStatistics;
  std::shared_ptr<SectorRunObserver> m_sectorRunObserver;
};
