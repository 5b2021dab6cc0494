/*
 * Plays back restores that a test has scripted. Add puts a record and its bytes into two vectors
 * that share one index, and restoreFile looks both the record and any scripted failure up by that
 * index. A direct restore writes its file or throws at once; one with async 1 only notes itself,
 * and getRestoreFileProgress writes the file or throws on its last poll. A single async restore is
 * tracked, so its polls must run to the end before another starts.
 */
#include "tests/app/results/ScriptedController.h"

#include <fstream>

#include "common/BoundedText.h"
#include "common/QzException.h"

std::shared_ptr<ARCHIVE_FILE_INFO> MakeRecord(const std::string& name, uint64_t size, E_RESCUE_KIND kind,
                                              const std::string& longName) {
  auto record = std::make_shared<ARCHIVE_FILE_INFO>();
  copyBoundedText(record->fileName, sizeof record->fileName, name.c_str());
  copyBoundedText(record->longFileName, sizeof record->longFileName, longName.c_str());
  record->fileSize = size;
  record->rescueKind = kind;
  record->publish();
  return record;
}

ScriptedController::ScriptedController(std::string workFolder) : m_workFolder(std::move(workFolder)) {}

unsigned ScriptedController::Add(const std::string& name, uint64_t size, std::string content, E_RESCUE_KIND kind) {
  records.push_back(MakeRecord(name, size, kind));
  m_contents.push_back(std::move(content));
  return unsigned(records.size() - 1);
}

std::shared_ptr<ARCHIVE_FILE_INFO> ScriptedController::getArchiveFileInfo(unsigned int index) const {
  return index < records.size() ? records[index] : nullptr;
}

void ScriptedController::getRestoreFileName(unsigned int index, char* buffer) {
  if (index >= records.size()) throw QzIOException(87, "ScriptedController", 1);
  // The bound is a fixed 260, so the caller's buffer must have room for that many bytes.
  copyBoundedText(buffer, 260, (m_workFolder + records[index]->fileName).c_str());
}

// Truncates what is there, as the real writer does.
void ScriptedController::Write(unsigned index, const std::string& path) const {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << m_contents[index];
}

void ScriptedController::restoreFile(unsigned int index, char* path, int async) {
  if (index >= records.size()) throw QzIOException(87, "ScriptedController", 2);
  // An empty path is filled in place, so the caller's buffer then holds the name that was chosen.
  if (path[0] == '\0') getRestoreFileName(index, path);
  // Noted before the failure lookup, so a restore that is scripted to fail is still recorded.
  restores.push_back({index, path, async == 1});
  if (async == 1) {
    m_bAsync = true;
    m_async = restores.back();
    m_nextPoll = 0;
    return;
  }
  if (const auto failure = m_failures.find(index); failure != m_failures.end())
    throw QzIOException(failure->second, "ScriptedController", 3);
  Write(index, path);
}

unsigned long ScriptedController::getRestoreFileProgress() {
  if (!m_bAsync) return 100;
  // With the default 0, 30, 70 three polls answer those numbers; the fourth writes the file and
  // answers 100.
  if (m_nextPoll < asyncProgress.size()) {
    polls.push_back(asyncProgress[m_nextPoll]);
    return asyncProgress[m_nextPoll++];
  }
  // Cleared before the possible throw, so a failure is reported once and a later poll answers 100.
  m_bAsync = false;
  if (const auto failure = m_failures.find(m_async.index); failure != m_failures.end())
    throw QzIOException(failure->second, "ScriptedController", 4);
  Write(m_async.index, m_async.path);
  polls.push_back(100);
  return 100;
}
