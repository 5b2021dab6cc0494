/*
 * Plays the rescue controller from a script: tests set up records, poll results and failures
 * beforehand, and the calls answer from them while writing real files. Each call the wizard makes
 * goes through Enter first, which runs the test's hook, logs and counts the call and throws a
 * planned failure. A rescue publishes its records poll by poll. A save or restore writes its file
 * at once or, when async, leaves it pending until getRestoreFileProgress reaches 100.
 */
#include "tests/app/wizard/ScriptedController.h"

#include <fcntl.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/QzException.h"

namespace testsupport {

namespace {

constexpr unsigned long kDiskFull = 112;
constexpr unsigned long kFileExists = 80;
constexpr unsigned long kWriteFault = 29;

}  // namespace

ScriptedController::ScriptedController() : m_workFolder(m_dir.file("work") + "/") {
  std::filesystem::create_directory(m_dir.file("work"));
  DLLVersionInfo library;
  std::strcpy(library.name, "PelkController.DLL");
  std::strcpy(library.version, "1.0.0");
  versions.push_back(library);
}

ARCHIVE_FILE_INFO& ScriptedController::AddRecord(const std::string& name, uint64_t size, const std::string& longName) {
  auto record = std::make_shared<ARCHIVE_FILE_INFO>();
  // Longer names are cut. The field's last byte is not written here, so termination rests on the
  // record starting out zeroed.
  std::strncpy(record->fileName, name.c_str(), sizeof record->fileName - 1);
  std::strncpy(record->longFileName, longName.c_str(), sizeof record->longFileName - 1);
  record->fileSize = size;
  record->publish();
  m_records.push_back(record);
  // The record is held by shared pointer, so this reference stays good when m_records grows.
  return *record;
}

void ScriptedController::FailAt(const std::string& call, int nth, unsigned long code) {
  // Counts from now: after two calls, nth 1 fails the third. A second plan for the same name
  // replaces the first.
  m_failures[call] = {CountCalls(call) + nth, code};
}

int ScriptedController::CountCalls(const std::string& call) const {
  const auto count = m_counts.find(call);
  return count == m_counts.end() ? 0 : count->second;
}

void ScriptedController::Enter(const std::string& call) const {
  // The hook runs before the count goes up, so CountCalls inside it gives the earlier calls only,
  // 0 during the first. A call that fails is still counted.
  if (onCall) onCall(call);
  auto* self = const_cast<ScriptedController*>(this);
  self->calls.push_back(call);
  const int number = ++m_counts[call];
  const auto failure = m_failures.find(call);
  if (failure == m_failures.end() || failure->second.first != number) return;
  if (failure->second.second == kNotAnIOError) throw std::runtime_error("scripted failure of " + call);
  throw QzIOException(failure->second.second, "Scripted", 1);
}

void ScriptedController::setOperatorMode(int mode) {
  Enter("setOperatorMode");
  operatorMode = mode;
}

void ScriptedController::rescue(char driveLetter, int avchd) {
  Enter("rescue");
  rescuedDrive = driveLetter;
  rescuedAvchd = avchd;
  m_published = 0;
  m_nextPoll = 0;
  m_cancelled = false;
}

unsigned long ScriptedController::getRescueProgress() {
  Enter("getRescueProgress");
  // After a cancel m_published stays as it was, so records still waiting never become visible.
  if (m_cancelled) return 100;
  // The end of the script publishes the rest: with 4 records and polls bringing 2, 0 and 0, the
  // fourth query publishes the last two and returns 100.
  if (m_nextPoll >= polls.size()) {
    m_published = unsigned(m_records.size());
    return 100;
  }
  const Poll& poll = polls[m_nextPoll++];
  m_published = std::min<unsigned>(unsigned(m_records.size()), m_published + poll.newRecords);
  return poll.progress;
}

void ScriptedController::cancel() {
  Enter("cancel");
  m_cancelled = true;
}

unsigned int ScriptedController::getNumberOfRescueFiles() const {
  Enter("getNumberOfRescueFiles");
  return m_published;
}

std::shared_ptr<ARCHIVE_FILE_INFO> ScriptedController::getArchiveFileInfo(unsigned int index) const {
  Enter("getArchiveFileInfo");
  return index < m_records.size() ? m_records[index] : nullptr;
}

uint64_t ScriptedController::getRescueTime(char) {
  Enter("getRescueTime");
  return rescueSeconds;
}

// The file's bytes (its index, repeated), created new as the controller's saves create them.
void ScriptedController::WriteFile(unsigned index, const std::string& path) const {
  // O_EXCL makes a name already taken fail as kFileExists instead of being overwritten.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) throw QzIOException(errno == EEXIST ? kFileExists : kWriteFault, "Scripted", 2);
  const std::vector<char> chunk(64 * 1024, char('A' + index % 26));
  uint64_t left = m_records[index]->fileSize;
  while (left > 0) {
    const size_t piece = size_t(std::min<uint64_t>(left, chunk.size()));
    const ssize_t written = write(fd, chunk.data(), piece);
    if (written <= 0) {
      // Kept before close and unlink, which may change errno. The partial file is removed, so a
      // failed write leaves nothing behind.
      const int error = errno;
      close(fd);
      unlink(path.c_str());
      throw QzIOException(error == ENOSPC ? kDiskFull : kWriteFault, "Scripted", 3);
    }
    left -= uint64_t(written);
  }
  close(fd);
}

void ScriptedController::saveFile(unsigned int index, char* path, int async) {
  Enter(async ? "saveFile async" : "saveFile");
  if (!async) {
    WriteFile(index, path);
    saved[index] = path;
    return;
  }
  // Nothing is written yet: the third poll writes the file. Only one job can be pending, and a new
  // one replaces it.
  m_pending = Pending{index, path, {0, 40, 100}};
}

void ScriptedController::restoreFile(unsigned int index, char* path, int async) {
  Enter(async ? "restoreFile async" : "restoreFile");
  // An empty path asks for a name in the work folder, returned through the buffer. strncpy pads
  // with zeros, so the buffer needs at least 259 bytes.
  if (path[0] == '\0') {
    const auto chosen = restoreNames.find(index);
    const std::string name = chosen != restoreNames.end() ? chosen->second : std::string(m_records[index]->fileName);
    std::strncpy(path, (m_workFolder + name).c_str(), 259);
  }
  if (async) {
    m_pending = Pending{index, path, {0, 40, 100}};
    return;
  }
  // A name from restoreNames is only reported here, with no bytes written to it.
  if (restoreNames.count(index) == 0) WriteFile(index, path);
}

unsigned long ScriptedController::getRestoreFileProgress() {
  Enter("getRestoreFileProgress");
  if (m_pending.progress.empty()) return 100;
  const unsigned long progress = m_pending.progress.front();
  m_pending.progress.erase(m_pending.progress.begin());
  // The path enters saved only once WriteFile has succeeded; async restores are recorded here too,
  // direct ones are not.
  if (progress == 100) {
    WriteFile(m_pending.index, m_pending.path);
    saved[m_pending.index] = m_pending.path;
  }
  return progress;
}

void ScriptedController::getRestoreFileName(unsigned int index, char* buffer) {
  Enter("getRestoreFileName");
  std::strncpy(buffer, (m_workFolder + m_records[index]->fileName).c_str(), 259);
}

int ScriptedController::IsAvchdStreamFile(unsigned int, const char* path) const {
  Enter("IsAvchdStreamFile");
  const std::string name = path;
  return name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".MTS") == 0;
}

void ScriptedController::restoreAvchd(const std::string& folder, const std::shared_ptr<std::vector<std::string>>& paths) {
  Enter("restoreAvchd");
  avchdFolder = folder;
  avchdStreams = *paths;
  m_nextAvchdPoll = 0;
  m_avchdCancelled = false;
}

void ScriptedController::getRestoreAvchdProgress(unsigned long& analysisPercent, unsigned long& streamsDone,
                                                 unsigned long& buildPercent) {
  Enter("getRestoreAvchdProgress");
  // Both endings report 100 percent so that polling can stop, but a cancelled rebuild counts no
  // streams as done.
  if (m_avchdCancelled || m_nextAvchdPoll >= avchdPolls.size()) {
    analysisPercent = 100;
    streamsDone = m_avchdCancelled ? 0 : avchdStreams.size();
    buildPercent = 100;
    return;
  }
  const auto& poll = avchdPolls[m_nextAvchdPoll++];
  analysisPercent = poll[0];
  streamsDone = poll[1];
  buildPercent = poll[2];
}

void ScriptedController::cancelRestoreAvchd() {
  Enter("cancelRestoreAvchd");
  m_avchdCancelled = true;
}

std::vector<DLLVersionInfo>* ScriptedController::getDLLVersionList() {
  Enter("getDLLVersionList");
  return &versions;
}

}  // namespace testsupport
