#pragma once
// A controller whose rescue, saves and restores a test programs: found files that the progress
// queries publish in bursts, the progress value of each query, errors thrown at chosen calls, saves
// that write real files (created new, failing on a full disk as the real ones do), and restores on
// the worker polled up to 100. Every call is logged in order.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "controller/TandrelControllerInterface.h"
#include "tests/support/TempDir.h"

namespace testsupport {

class ScriptedController : public TandrelControllerInterface {
 public:
  // One progress query of the rescue: the records it publishes first and the value it answers.
  struct Poll {
    unsigned newRecords = 0;
    unsigned long progress = 0;
  };

  ScriptedController();

  // A found file; the scripted rescue publishes the files in the order they were added.
  ARCHIVE_FILE_INFO& AddRecord(const std::string& name, uint64_t size, const std::string& longName = "");
  // The queries of the rescue, in order; once they are used up every query publishes the rest of the
  // files and answers 100. A cancel makes every later query answer 100.
  std::vector<Poll> polls;
  // The nth call of that name from now on throws QzIOException of the code, or an exception of
  // another kind for kNotAnIOError.
  static constexpr unsigned long kNotAnIOError = ~0UL;
  void FailAt(const std::string& call, int nth, unsigned long code);
  // The name a synchronous restore with an empty path chooses in the work folder for a file, when
  // not its own name.
  std::map<unsigned, std::string> restoreNames;
  // Answers of the rebuild's polls (analysis, streams, build); then 100, all streams, 100.
  std::vector<std::array<unsigned long, 3>> avchdPolls;
  uint64_t rescueSeconds = 0;
  std::vector<DLLVersionInfo> versions;

  // Called at the start of every call with its name, before it is logged.
  std::function<void(const std::string& call)> onCall;
  std::vector<std::string> calls;
  // The paths of the saves that wrote their file, by file index.
  std::map<unsigned, std::string> saved;
  int operatorMode = -1;
  char rescuedDrive = 0;
  int rescuedAvchd = -1;
  std::string avchdFolder;
  std::vector<std::string> avchdStreams;

  int CountCalls(const std::string& call) const;

  void setOperatorMode(int mode) override;
  void rescue(char driveLetter, int avchd) override;
  unsigned long getRescueProgress() override;
  void cancel() override;
  unsigned int getNumberOfRescueFiles() const override;
  std::shared_ptr<ARCHIVE_FILE_INFO> getArchiveFileInfo(unsigned int index) const override;
  uint64_t getRescueTime(char driveLetter) override;
  void saveFile(unsigned int index, char* path, int async) override;
  void restoreFile(unsigned int index, char* path, int async) override;
  unsigned long getRestoreFileProgress() override;
  void getRestoreFileName(unsigned int index, char* buffer) override;
  int IsAvchdStreamFile(unsigned int index, const char* path) const override;
  void restoreAvchd(const std::string& folder, const std::shared_ptr<std::vector<std::string>>& paths) override;
  void getRestoreAvchdProgress(unsigned long& analysisPercent, unsigned long& streamsDone,
                               unsigned long& buildPercent) override;
  void cancelRestoreAvchd() override;
  const char* getArchiveFolder() const override { return m_workFolder.c_str(); }
  std::vector<DLLVersionInfo>* getDLLVersionList() override;

 private:
  void Enter(const std::string& call) const;
  void WriteFile(unsigned index, const std::string& path) const;

  TempDir m_dir;
  std::string m_workFolder;
  std::vector<std::shared_ptr<ARCHIVE_FILE_INFO>> m_records;
  unsigned m_published = 0;
  size_t m_nextPoll = 0;
  bool m_cancelled = false;
  mutable std::map<std::string, int> m_counts;
  std::map<std::string, std::pair<int, unsigned long>> m_failures;
  // The save or restore on the worker: its file and the progress values still to answer.
  struct Pending {
    unsigned index = 0;
    std::string path;
    std::vector<unsigned long> progress;
  };
  Pending m_pending;
  size_t m_nextAvchdPoll = 0;
  bool m_avchdCancelled = false;
};

}  // namespace testsupport
