#pragma once
// The one class through which the rest of the program reaches the AVCHD salvage and rebuild: it
// searches a card's candidate sectors for streams and lists them as found files, drops the uncertain
// file-system finds that lie on a found stream, writes a stream out when it is saved, rebuilds the
// AVCHD folder tree around saved streams, and keeps the last failure for the controller.
//
// The analysis and the rebuild run on a worker while the GUI thread cancels and polls progress, the
// list and the error; a stream restore may run while the card is still analysed. The lists and the
// folder are guarded, the flags and counters atomic.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "avchd/ZarnErrDetail.h"
#include "fatrescue/ArchiveFileInfo.h"

class CSalCmdAvc;
class CSpaceBitmap;
class DatabaseCreate;
class QzIOException;

class AvchdRescue {
 public:
  AvchdRescue();
  // With a database builder of the caller's.
  explicit AvchdRescue(std::shared_ptr<DatabaseCreate> builder);
  ~AvchdRescue();
  AvchdRescue(const AvchdRescue&) = delete;
  AvchdRescue& operator=(const AvchdRescue&) = delete;

  // Reaches the scanner and the builder; a stream restore does not poll it.
  void setCancel(int flag);
  int getCancel() const { return m_cancel; }
  // Non-zero: no work archive is made.
  void setOperatorMode(int flag);
  int getOperatorMode() const { return m_operatorMode; }
  void setArchiveFolder(const char* folder);
  // The work archive's size limit in bytes; the count is kept and not used.
  void setArchiveFileInfo(unsigned long limit, unsigned long count);
  // The file-system analysis' finds, whose uncertain ones the analysis checks.
  void setFatFileVector(std::shared_ptr<ArchiveFileVector> files);

  // Searches the set sectors of the bitmap (which it does not change) and lists the streams found.
  // A cancel ends it early without error.
  void analyzeStreamFile(std::shared_ptr<CSpaceBitmap> bitmap);
  unsigned long getRescueProgress() const;
  // The streams listed so far, as a list of their own; null before the first listing.
  std::shared_ptr<ArchiveFileVector> getArchiveFileVector() const;

  // Writes the stream that begins at the record's start sector: requested bytes of it, then fill;
  // with zeroSource the card bytes copied are overwritten with zeros.
  void restoreStreamFile(std::shared_ptr<ARCHIVE_FILE_INFO> record, const char* path, uint64_t requested,
                         int zeroSource);
  // Overwrites with zeros the card bytes that restoreStreamFile copies of the same stream and size.
  void zeroStreamOnCard(std::shared_ptr<ARCHIVE_FILE_INFO> record, uint64_t requested);
  // Of the running stream restore: bytes written / bytes requested x 90; 0 before any.
  unsigned long getRestoreFileProgress() const;
  // Back to 0, before a new restore is reported, so that it does not answer the last one's end.
  void resetRestoreFileProgress();

  void setRestoreFolderPath(const std::string& folder);
  // Rebuilds the AVCHD folder tree under the restore folder around the saved stream files.
  void restoreAvchd(const std::vector<std::string>& paths);
  void getRestoreAvchdProgress(unsigned long& analysisPercent, unsigned long& streamsDone,
                               unsigned long& buildPercent) const;

  void setErrDetail(const QzIOException& error);
  // A copy of the last failure; code 0 when none is stored.
  void getErrDetail(ZARN_ERR_DETAIL& detail) const;

 private:
  void CheckFileList(const std::shared_ptr<ArchiveFileVector>& files, const std::shared_ptr<CSpaceBitmap>& bitmap);
  void listStreams(CSpaceBitmap& listed);
  // An analysis or a rebuild runs on a worker; a stream restore may run beside one.
  enum class Role { Worker, StreamRestore };
  template <typename Operation>
  void run(Operation&& operation, Role role);
  bool ownsErrDetail(Role role) const {
    return role == Role::Worker || (m_workersRunning == 0 && !m_workerFailureStored);
  }

  mutable std::mutex m_lock;  // guards the two lists, the bitmap and the folder
  std::shared_ptr<ArchiveFileVector> m_streamFiles;
  std::shared_ptr<ArchiveFileVector> m_fatFiles;
  std::shared_ptr<CSalCmdAvc> m_analyzer;
  std::shared_ptr<CSpaceBitmap> m_spaceBitmap;
  std::atomic<int> m_cancel{0};
  std::atomic<int> m_operatorMode{0};
  std::string m_restoreFolderPath;
  std::shared_ptr<DatabaseCreate> m_builder;
  // The record belongs to an analysis or a rebuild while it runs and, when it failed, until the next
  // one starts, so that the controller finds the failure once it sees the worker ended. A stream
  // restore uses the record only outside that time; its failure always reaches its caller.
  std::mutex m_errorOwnerLock;  // guards the two fields below
  int m_workersRunning = 0;
  bool m_workerFailureStored = false;
  ErrDetailRecord m_errDetail;
};
