#pragma once
// The one engine object the wizard drives. It owns the three engines of a rescue (file system,
// carving, AVCHD), runs each on a worker and moves them through a fixed sequence of phases, one step
// per progress query of the GUI thread, merging their finished results into one list of found files.
// The same object saves and restores single files, rebuilds AVCHD folders, estimates the duration
// of a rescue and lists the versions of the libraries and plug-ins.
//
// Only the GUI thread calls it. Workers that do not end after a cancel are abandoned, never killed:
// they run on to their end on the engines their parameters hold.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avchd/ZarnErrDetail.h"
#include "common/ZarnCriticalSection.h"
#include "controller/RescueThreads.h"
#include "controller/RescueWorker.h"
#include "controller/TandrelControllerInterface.h"
#include "fatrescue/ArchiveFileInfo.h"
#include "fatrescue/FATRescue.h"
#include "platform/WorkFolder.h"

class ArchiveFileControl;
class AvchdRescue;
class CardScanRecord;
class CSpaceBitmap;
class FATTableInfo;
class FileFormatRescue;
class QzIOException;
struct ControllerWriteLines;

class TandrelController : public TandrelControllerInterface {
 public:
  enum THREAD_RESCUE_PROGRESS {
    THREAD_RESCUE_IDLE = 0,
    THREAD_RESCUE_FAT_ANALYZE = 2,
    THREAD_RESCUE_FILE_FORMAT = 3,
    THREAD_RESCUE_FAT_RESCUE = 4,
    THREAD_RESCUE_AVCHD = 5,
    THREAD_RESCUE_END = 6,
  };

  enum RESCUE_MODE {
    RESCUE_MODE_FAT = 1,
    RESCUE_MODE_FILE_FORMAT = 2,
    RESCUE_MODE_AVCHD = 3,
  };

  static constexpr unsigned long C_RESUME_THRED_FAILED = 0xFFFFFFFF;
  // How long a cancel waits for each worker before it abandons it.
  static constexpr uint32_t kWorkerEndWait = 5000;
  // How long a new rescue waits for workers abandoned by an earlier cancel. They end at their next
  // read of the closed card, which a loaded machine may take seconds to reach; only a read stuck in
  // the device outlasts it.
  static constexpr uint32_t kAbandonedWorkerWait = 30000;

  TandrelController();
  ~TandrelController() override;
  TandrelController(const TandrelController&) = delete;
  TandrelController& operator=(const TandrelController&) = delete;

  void setOperatorMode(int operatorMode) override { m_operatorMode = operatorMode; }
  int getOperatorMode() const { return m_operatorMode; }
  void setAvchdRescue(int avchd) { m_avchdRescue = avchd; }
  int getAvchdRescue() const { return m_avchdRescue; }
  // 1 (the default): each sector of the card is read once, and the later scans of a rescue take
  // what they look for there from what the first read recorded. 0: each scan reads the card itself,
  // which the tests compare with: both must give the same rescue.
  void setReadOnce(int readOnce) { m_readOnce = readOnce; }

  // The rescue (TandrelController.cpp).
  void rescue(char driveLetter, int avchd) override;
  // 5 to 100; advances the phases by one step; throws a worker's error.
  unsigned long getRescueProgress() override;
  void cancel() override;
  unsigned int getNumberOfRescueFiles() const override;
  std::shared_ptr<ARCHIVE_FILE_INFO> getArchiveFileInfo(unsigned int index) const override;

  // Worker tests (ControllerWorkers.cpp).
  int isFATAnalyzeRunning();
  int isFATRunning();
  int isFileFormatRunning();
  int isFileRestoreRunning();
  int isAvchdRunning();
  void cancelRestoreAvchd() override;

  // Seconds a rescue of the card will take; 0 when anything fails (ControllerRescueTime.cpp).
  uint64_t getRescueTime(char driveLetter) override;

  // Saving and restoring single files (ControllerRestore.cpp).
  void saveFile(unsigned int index, char* path, int async) override;
  void restoreFile(unsigned int index, char* path, int async) override;
  void restoreFile();
  void setRestoreFileInfo(unsigned int index, const char* path);
  RESTORE_FILE_INFO* getRestoreFileInfo() { return &m_restoreFileInfo; }
  unsigned long getRestoreFileProgress() override;
  RestoreFileState getRestoreFileState() const override;
  void getRestoreFileName(unsigned int index, char* buffer) override;
  void setErrDetail(const QzIOException& error);
  void getErrDetail(ZARN_ERR_DETAIL& out) const;
  int IsAvchdStreamFile(unsigned int index, const char* path) const override;
  int IsAvchdStreamFileExt(const char* path) const;

  // The AVCHD rebuild (ControllerAvchd.cpp).
  void restoreAvchd(const std::string& folder, const std::shared_ptr<std::vector<std::string>>& paths) override;
  void getRestoreAvchdProgress(unsigned long& analysisPercent, unsigned long& streamsDone, unsigned long& buildPercent) override;

  // The work folder (ControllerWorkFolder.cpp); it ends in '/'.
  const char* getArchiveFolder() const override { return m_archiveFolder.c_str(); }
  void deleteArchiveFiles() const;

  // The libraries, then the plug-ins unless the carving runs (ControllerVersions.cpp).
  std::vector<DLLVersionInfo>* getDLLVersionList() override;

 protected:
  void cleanup();
  void rescueMedia(RESCUE_MODE mode);
  void cancelThread();
  unsigned int entryArchiveFileListFromFATRescueFiles();
  int isIncludeCluster(const std::shared_ptr<ClusterList>& first, const std::shared_ptr<ClusterList>& second) const;
  int isIncludeClusterInFileFormatVector(const std::shared_ptr<ClusterList>& clusters) const;
  void setFatTable2BitmapTable(const std::shared_ptr<FATTableInfo>& table, const std::shared_ptr<CSpaceBitmap>& bitmap);
  void setThreadRescueProgress(THREAD_RESCUE_PROGRESS phase) { m_threadRescueProgress = phase; }
  THREAD_RESCUE_PROGRESS getThreadRescueProgress() const { return m_threadRescueProgress; }
  void setBusyResuceProgress(int busy) { m_progressBusy = busy; }
  int getBusyResuceProgress() const { return m_progressBusy; }
  void createArchiveFolder();
  DLLVersionInfo getDLLVersion(const std::string& file) const;
  // The carving engine and the file writer, for a look at their state.
  const std::shared_ptr<FileFormatRescue>& fileFormatEngine() const { return m_fileFormatRescue; }
  const std::shared_ptr<ArchiveFileControl>& fileWriter() const { return m_archiveFileControl; }

 private:
  // The phase machine, one step per progress query (TandrelController.cpp).
  uint32_t combinedProgress();
  uint32_t advancePhase(uint32_t value);
  uint32_t stepFatRescue(uint32_t value);
  uint32_t stepAvchd(uint32_t value);
  // Throw the error of an ended worker (the caller cancels the others).
  void raiseFatRescueError(const RescueWorker& worker);
  void raiseFileFormatError();
  void raiseAvchdError();

  // Merges (ControllerMerge.cpp).
  std::shared_ptr<ArchiveFileVector> fatListAndLock(ZarnCriticalSection*& section) const;
  void mergeFileFormatList();
  void mergeAvchdList();
  void mergeHeldBackFatRecords();

  // Phase starts (ControllerPhases.cpp).
  uint32_t archiveSizeLimitNow() const;
  void startFatRescuePhase();
  void startFileFormatPhase(uint32_t limit);
  void startAvchdPhase(uint32_t limit);
  std::shared_ptr<ArchiveFileVector> fatFileVector() const;
  void startWorker(RescueWorker& worker, platform::WorkerThread::Procedure procedure, void* parameter,
                   unsigned long notCreatedLine, unsigned long notResumedLine);

  // Saving (ControllerRestore.cpp).
  void writeFile(unsigned int index, char* path, int async, int operatorMode, const ControllerWriteLines& lines);
  void refuseWhileRestoreRuns();

  // Workers abandoned by an earlier cancel must end before the card is opened again.
  static void waitForAbandonedWorkers();
  // 1 while any worker runs (each of them but the AVCHD rebuild reads the card).
  int isAnyWorkerRunning();

  std::unique_ptr<platform::HeldWorkFolder> m_workFolder;
  std::string m_archiveFolder;  // the held folder's path
  uint32_t m_archiveFolderError = 0;  // why there is no work folder
  uint32_t m_archiveFileCount = 1;
  std::shared_ptr<ArchiveFileControl> m_archiveFileControl;
  std::shared_ptr<ArchiveFileVector> m_rescueFiles;
  std::shared_ptr<FATTableInfo> m_fatTableInfo;
  std::shared_ptr<CSpaceBitmap> m_spaceBitmap;
  std::shared_ptr<FATRescue> m_fatRescue;
  std::shared_ptr<CardScanRecord> m_scanRecord;  // what the scans of the rescue have read
  RescueWorker m_fatAnalyzeThread;
  RescueWorker m_fatRescueThread;
  RescueWorker m_fileFormatThread;
  RescueWorker m_avchdThread;
  uint32_t m_rescueLevel = 0;
  char m_driveLetter = 0;
  int m_operatorMode = 0;
  int m_avchdRescue = 1;
  int m_readOnce = 1;
  int m_fatListPending = 0;
  uint32_t m_fatListIndex = 0;
  uint32_t m_fileFormatListIndex = 0;
  uint32_t m_avchdListIndex = 0;
  uint32_t m_lastProgress = 0;
  std::vector<DLLVersionInfo> m_dllVersions;
  std::shared_ptr<FileFormatRescue> m_fileFormatRescue;
  std::shared_ptr<AvchdRescue> m_avchd;
  std::shared_ptr<ErrDetailRecord> m_errDetail;
  RESTORE_FILE_INFO m_restoreFileInfo;
  RestoreFileThreadParam m_restoreParam;
  std::shared_ptr<std::atomic<RestoreFileState>> m_restoreState;  // of the last restore worker
  RescueWorker m_restoreThread;
  THREAD_RESCUE_PROGRESS m_threadRescueProgress = THREAD_RESCUE_IDLE;
  ZarnCriticalSection m_lock;
  int m_progressBusy = 0;
  FATRescueThreadParam m_fatAnalyzeParam;
  FATRescueThreadParam m_fatRescueParam;
  FileFormatRescueTheradParam m_fileFormatParam;
  AvchdRescueThreadParam m_avchdParam;
};
