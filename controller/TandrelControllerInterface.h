#pragma once
// What the wizard asks of the rescue controller. TandrelController is the one implementation of the
// program; the wizard's tests drive the wizard through scripted ones.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controller/RestoreFileState.h"
#include "fatrescue/ArchiveFileInfo.h"

// The name and file version of one library or plug-in.
struct DLLVersionInfo {
  char name[32] = {};     // file name and extension, cut to fit
  char version[32] = {};  // "-" without a version text, empty when it cannot be read
};

class TandrelControllerInterface {
 public:
  virtual ~TandrelControllerInterface() = default;

  virtual void setOperatorMode(int operatorMode) = 0;

  // The rescue: started on a drive letter, then polled until 100; each poll advances its phases and
  // throws a worker's error.
  virtual void rescue(char driveLetter, int avchd) = 0;
  virtual unsigned long getRescueProgress() = 0;
  virtual void cancel() = 0;
  virtual unsigned int getNumberOfRescueFiles() const = 0;
  virtual std::shared_ptr<ARCHIVE_FILE_INFO> getArchiveFileInfo(unsigned int index) const = 0;

  // Seconds a rescue of the card will take; 0 when anything fails.
  virtual uint64_t getRescueTime(char driveLetter) = 0;

  // Saving (with zeroing in operator mode) and restoring (never zeroing) one file; async = 1 runs it
  // on the restore worker, whose progress is polled to 100. An empty path in a synchronous restore
  // is filled with the name chosen in the work folder. A file is created new: a name that exists
  // is an error (ERROR_FILE_EXISTS), never overwritten, and a save that fails or is cancelled leaves
  // nothing under the name.
  virtual void saveFile(unsigned int index, char* path, int async) = 0;
  virtual void restoreFile(unsigned int index, char* path, int async) = 0;
  virtual unsigned long getRestoreFileProgress() = 0;
  // How the last save or restore on the worker ended: once the progress answers 100, Finished or
  // Cancelled (a cancel answers 100 too, without an error). A controller without a restore worker
  // has started none.
  virtual RestoreFileState getRestoreFileState() const { return RestoreFileState::None; }
  virtual void getRestoreFileName(unsigned int index, char* buffer) = 0;
  virtual int IsAvchdStreamFile(unsigned int index, const char* path) const = 0;

  // The AVCHD folder tree rebuilt below folder for saved streams, on a worker.
  virtual void restoreAvchd(const std::string& folder, const std::shared_ptr<std::vector<std::string>>& paths) = 0;
  virtual void getRestoreAvchdProgress(unsigned long& analysisPercent, unsigned long& streamsDone,
                                       unsigned long& buildPercent) = 0;
  virtual void cancelRestoreAvchd() = 0;

  // The work folder; it ends in '/'.
  virtual const char* getArchiveFolder() const = 0;
  // The libraries, then the plug-ins unless the carving runs.
  virtual std::vector<DLLVersionInfo>* getDLLVersionList() = 0;
};
