#pragma once
// The carving engine and plug-in host. It loads the file-format plug-ins from the folder "plugin"
// beside the program and, on the carving worker, runs one carving pass per rescue: the plug-ins check
// the files the file-system analysis listed, then every sector that no intact file holds (every
// sector of the card without a usable file system) is offered to them, and each accepted sector is
// sized after the scan and becomes found-file records, whose data goes into the work archive
// "FILE%04d.BIN" while it has room.
//
// The controller sets the engine up on the GUI thread before it starts the worker, and polls
// progress, fatCheckPending, the error record and the found files while the worker runs; those are
// safe to read from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avchd/ZarnErrDetail.h"
#include "controller/CarvedFileList.h"
#include "controller/CarvingArchive.h"
#include "controller/CarvingScan.h"
#include "fatrescue/ArchiveFileInfo.h"
#include "fatrescue/TandrelPluginInterface.h"
#include "platform/PerformanceCounter.h"

class CSpaceBitmap;
class FATTableInfo;
class QzIOException;
class QzSectorStream;
class SkipClusterMap;

namespace platform {
class SharedModule;
}

// One loaded plug-in: its module, the module's full path and the module's own instance.
struct ZARN_FILE_FORMAT_CONTROL {
  static constexpr unsigned kPathCapacity = 260;

  ZARN_FILE_FORMAT_CONTROL();
  ~ZARN_FILE_FORMAT_CONTROL();
  ZARN_FILE_FORMAT_CONTROL(const ZARN_FILE_FORMAT_CONTROL&) = delete;
  ZARN_FILE_FORMAT_CONTROL& operator=(const ZARN_FILE_FORMAT_CONTROL&) = delete;

  std::unique_ptr<platform::SharedModule> module;
  char path[kPathCapacity] = {};
  TandrelPluginInterface* instance = nullptr;  // never deleted by the host
};

class FileFormatRescue {
 public:
  static constexpr uint32_t kDefaultArchiveFileSize = 0x20000000;
  static constexpr uint64_t kDefaultFirstOfferBytes = 256ull << 20;  // far more than any camera file

  // Loads the plug-ins beside the program.
  FileFormatRescue();
  ~FileFormatRescue();
  FileFormatRescue(const FileFormatRescue&) = delete;
  FileFormatRescue& operator=(const FileFormatRescue&) = delete;

  // The plug-ins, in the order they are asked.
  void initPlugins();
  int loadPlugins(const std::string& folder);
  void cancelPlugins();
  size_t getNumberOfPlugins() const { return m_plugins.size(); }
  const ZARN_FILE_FORMAT_CONTROL& getPlugin(size_t index) const { return *m_plugins.at(index); }

  // Set up by the controller before the carving worker starts.
  uint64_t setDriveLetter(char letter);  // answers the device's sector count
  void setCancel(int cancel) { m_cancel = cancel; }
  int getCancel() const { return m_cancel; }
  void setOperatorMode(int operatorMode) { m_operatorMode = operatorMode; }
  void setArchiveFolder(const std::string& folder) { m_archiveFolder = folder; }
  void setArchiveFileInfo(uint32_t archiveFileSize, uint32_t archiveFileCount);
  void setFATTableInfo(std::shared_ptr<FATTableInfo> table) { m_fatTableInfo = std::move(table); }
  void setSpaceBitmap(std::shared_ptr<CSpaceBitmap> bitmap) { m_spaceBitmap = std::move(bitmap); }
  void setFatFileVector(std::shared_ptr<ArchiveFileVector> files) { m_fatFiles = std::move(files); }
  void setLastSector(uint64_t lastSector) { m_lastSector = lastSector; }
  // What the earlier scans of this rescue read, for the next run: it reads only the sectors the
  // record lacks and adds them to it. A run without one, or with one made for other plug-ins,
  // starts a record of its own.
  void setScanRecord(std::shared_ptr<CardScanRecord> record) { m_scanRecord = std::move(record); }
  // A record for the plug-ins as loaded now, over the card the sector stream has open.
  std::shared_ptr<CardScanRecord> newScanRecord() const;
  // How much of a hit's free clusters a plug-in is offered first (tests lower it).
  void setFirstOfferBytes(uint64_t bytes) { m_firstOfferBytes = bytes; }
  // The last sector to consider: the one set, else the device's last.
  uint64_t getAvailableLastSector() const;

  // One carving pass; on the carving worker. Throws QzIOException; a cancel ends it quietly.
  void run();

  // Polled while the worker runs.
  int getProgress() const { return m_progress; }
  int getFatCheckPending() const { return m_fatCheckPending; }
  ErrDetailRecord& getErrDetail() { return m_errDetail; }
  const ErrDetailRecord& getErrDetail() const { return m_errDetail; }
  void setErrDetail(const QzIOException& error);
  // A copy of the found files as they stand: records are appended complete and become ready in order.
  std::shared_ptr<ArchiveFileVector> getArchiveFileVector() const;
  void clearArchiveFileVector();
  // Before a new rescue: no progress, the check of the listed files pending, no error, so that
  // nothing of the last pass is read as this one's before its worker begins.
  void clearRunState();
  // 1 when a ready found file of the carving holds one of the clusters.
  int isIncludeCarvedCluster(const ClusterList& clusters) const { return m_results.sharesCluster(clusters); }

  int fitsInArchive(uint64_t currentSize, uint64_t itemSize) const;

  // The estimated duration of a rescue of the card of the drive letter set, in seconds, from two
  // seconds of timed reads at its start; on the calling thread, with the sector stream open on the
  // card. Throws QzIOException.
  uint64_t getRescueTime();
  // The millisecond clock that times the reads (tests drive their own).
  void setTickSource(std::function<uint64_t()> tickCount) { m_tickCount = std::move(tickCount); }

 private:
  // The source lines of an archive copy's failures: the archive's size, a write, a write of the
  // part of a chain's first cluster that the file starts inside.
  struct ArchiveLines {
    unsigned long size;
    unsigned long write;
    unsigned long firstClusterWrite;
  };

  [[noreturn]] static void fail(unsigned long code, unsigned long line);

  void prepareRun();
  std::shared_ptr<CardScanRecord> takeScanRecord();
  bool scan(CardScanRecord& record);
  void rescueHits();
  uint64_t candidateEndLBA(size_t hit, uint64_t last) const;

  void checkFatFiles();
  void checkFatFile(ARCHIVE_FILE_INFO& item);
  void takeCheckedFile(ARCHIVE_FILE_INFO& item, const QZ_FILE_FORMAT_CLUSTER_INFO& found,
                       TandrelPluginInterface& plugin);
  void archiveCheckedFiles(CarvingArchive* archive);

  void rescueFromSector(TandrelPluginInterface& plugin, CarvingArchive* archive, const QZ_FILE_FORMAT_INFO& candidate);
  void rescueFromCluster(TandrelPluginInterface& plugin, CarvingArchive* archive, const QZ_FILE_FORMAT_INFO& candidate);
  struct CandidateClusters {
    std::shared_ptr<ClusterList> clusters;  // null when the hit is dropped
    bool cut = false;                       // free clusters of the region were left out
  };
  CandidateClusters candidateClusters(uint64_t startLBA, uint64_t endLBA, uint32_t limit) const;
  FileFormatClusterInfoVector analyzeChain(TandrelPluginInterface& plugin, const QZ_FILE_FORMAT_INFO& candidate,
                                           std::shared_ptr<ClusterList> clusters) const;
  bool needsEveryCluster(const FileFormatClusterInfoVector& found) const;
  uint32_t firstOfferClusters() const;
  bool takeClusterFile(QZ_FILE_FORMAT_CLUSTER_INFO& found, TandrelPluginInterface& plugin, CarvingArchive* archive);
  void withdrawFromSpaceBitmap(const QZ_FILE_FORMAT_INFO& found) const;
  bool archiveFile(ARCHIVE_FILE_INFO& record, CarvingArchive& archive, const CardBytes& bytes,
                   const ArchiveLines& lines);

  bool cancelled() const { return m_cancel.load() != 0; }
  std::vector<unsigned char>& bufferOf(uint64_t bytes);
  uint32_t bytesPerSector() const;
  uint64_t timeReads(uint32_t bytesPerSector);

  std::shared_ptr<FATTableInfo> m_fatTableInfo;
  std::shared_ptr<CSpaceBitmap> m_spaceBitmap;
  CarvedFileList m_results;
  std::shared_ptr<ArchiveFileVector> m_fatFiles;
  std::vector<std::shared_ptr<ZARN_FILE_FORMAT_CONTROL>> m_plugins;
  std::vector<CarvingHit> m_hits;
  std::shared_ptr<CardScanRecord> m_scanRecord;
  ErrDetailRecord m_errDetail;
  QzSectorStream* m_stream = nullptr;
  std::vector<unsigned char> m_readBuffer;
  std::unique_ptr<SkipClusterMap> m_skip;
  std::string m_archiveFolder;
  char m_driveLetter = 0;
  std::atomic<int> m_progress{0};
  uint32_t m_archiveFileSize = kDefaultArchiveFileSize;
  uint32_t m_archiveFileCount = 1;
  uint32_t m_archiveFileIndex = 1;
  uint64_t m_lastSector = 0;
  uint64_t m_firstOfferBytes = kDefaultFirstOfferBytes;
  int m_writeArchive = 1;
  std::atomic<int> m_cancel{1};
  std::atomic<int> m_fatCheckPending{1};
  int m_operatorMode = 0;
  std::function<uint64_t()> m_tickCount = platform::tickCount;
};
