#pragma once
// A controller whose found files and restores a test scripts: each file's record and the bytes a
// restore writes, the failures of chosen restores, and the progress a restore on the worker
// reports, poll by poll. Every restore is recorded.
#include <map>
#include <string>
#include <vector>

#include "controller/TandrelControllerInterface.h"

class ScriptedController : public TandrelControllerInterface {
 public:
  struct Restore {
    unsigned index;
    std::string path;
    bool async;
  };

  // workFolder ends in '/'.
  explicit ScriptedController(std::string workFolder);

  // Appends a found file; answers its index.
  unsigned Add(const std::string& name, uint64_t size, std::string content = "", E_RESCUE_KIND kind = RESCUE_KIND_FAT_CHAIN);
  // The restore of index throws code: at once, or from the last poll of the worker's progress.
  void FailRestore(unsigned index, unsigned long code) { m_failures[index] = code; }
  // What the polls of a restore on the worker answer before its end (the end answers 100).
  std::vector<unsigned long> asyncProgress{0, 30, 70};

  std::vector<Restore> restores;
  std::vector<unsigned long> polls;  // what the polls answered
  ArchiveFileVector records;

  void setOperatorMode(int) override {}
  void rescue(char, int) override {}
  unsigned long getRescueProgress() override { return 100; }
  void cancel() override {}
  unsigned int getNumberOfRescueFiles() const override { return unsigned(records.size()); }
  std::shared_ptr<ARCHIVE_FILE_INFO> getArchiveFileInfo(unsigned int index) const override;
  uint64_t getRescueTime(char) override { return 0; }
  void saveFile(unsigned int, char*, int) override {}
  void restoreFile(unsigned int index, char* path, int async) override;
  unsigned long getRestoreFileProgress() override;
  void getRestoreFileName(unsigned int index, char* buffer) override;
  int IsAvchdStreamFile(unsigned int, const char*) const override { return 0; }
  void restoreAvchd(const std::string&, const std::shared_ptr<std::vector<std::string>>&) override {}
  void getRestoreAvchdProgress(unsigned long&, unsigned long&, unsigned long&) override {}
  void cancelRestoreAvchd() override {}
  const char* getArchiveFolder() const override { return m_workFolder.c_str(); }
  std::vector<DLLVersionInfo>* getDLLVersionList() override { return &m_versions; }

 private:
  void Write(unsigned index, const std::string& path) const;

  std::string m_workFolder;
  std::vector<std::string> m_contents;
  std::map<unsigned, unsigned long> m_failures;
  std::vector<DLLVersionInfo> m_versions;
  // The restore running on the worker.
  bool m_bAsync = false;
  Restore m_async{};
  size_t m_nextPoll = 0;
};

// A record as the controller lists it.
std::shared_ptr<ARCHIVE_FILE_INFO> MakeRecord(const std::string& name, uint64_t size,
                                              E_RESCUE_KIND kind = RESCUE_KIND_FAT_CHAIN,
                                              const std::string& longName = "");
