// The save of step 6: every ticked file into a new numbered folder under the destination, small files
// written while the loop waits, large ones on the controller's worker while the loop polls it and
// keeps the window live; the AVCHD streams among them then get their AVCHD folder tree rebuilt.
#include <cstdio>
#include <filesystem>

#include "app/host/UserFiles.h"
#include "app/log/ErrorLog.h"
#include "app/ui/MessageLoop.h"
#include "app/ui/WaitCursor.h"
#include "app/wizard/SaveNaming.h"
#include "app/wizard/VeskaroDlg.h"
#include "app/wizard/WizardMessages.h"
#include "app/wizard/WizardPaths.h"
#include "platform/ErrorCodes.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kLargeFile = 0x500000;  // 5 MiB: larger files are saved on the worker
constexpr unsigned long kDone = 100;
constexpr int kPollPauseMilliseconds = 10;
constexpr int kLastFolderNumber = 9999;
constexpr int kNoFreeFolderNumber = 10000;
constexpr double kAvchdFilesShare = 40.0;  // of the bar, for the files; the rebuild takes the rest
constexpr double kAvchdAnalysisShare = 40.0;
constexpr double kAvchdBuildShare = 20.0;

bool IsDiskFull(const QzException& error) {
  return error.getErrorCode() == ERROR_DISK_FULL || error.getErrorCode() == ERROR_WRITE_FAULT;
}

std::string FolderNumberText(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d", number);
  return text;
}

// What the save wrote (the controller writes as the program's user) becomes the invoking user's.
void GiveToInvokingUser(const std::string& folder) {
  host::giveToInvokingUser(folder);
  std::error_code error;
  for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
    host::giveToInvokingUser(entry->path().string());
}

}  // namespace

int CVeskaroDlg::FindFreeFolderNumber(const std::string& base) {
  ui::SetWaitCursor(true);
  int number = 1;
  while (number <= kLastFolderNumber && FileExists(base + "/" + FolderNumberText(number))) ++number;
  ui::SetWaitCursor(false);
  return number;
}

std::string CVeskaroDlg::GetNextFolderNumberText(const std::string& base) {
  return FolderNumberText(FileExists(base) ? FindFreeFolderNumber(base) : 1);
}

std::string CVeskaroDlg::CreateSaveFolder(const std::string& base) {
  const std::string folder = base + "/" + GetNextFolderNumberText(base);
  CreateDirectoryPath(folder);
  return folder;
}

bool CVeskaroDlg::HasFreeFolderNumber(const std::string& path, const std::string& folder) {
  return FindFreeFolderNumber(path + "/" + folder) < kNoFreeFolderNumber;
}

void CVeskaroDlg::SaveOneFile(unsigned index, uint64_t size, const std::string& path) {
  std::string buffer = path;  // the controller takes a path it may write into
  if (size <= kLargeFile) {
    m_controller.saveFile(index, buffer.data(), 0);
    return;
  }
  m_controller.saveFile(index, buffer.data(), 1);
  ui::SetWaitCursor(true);
  try {
    while (m_controller.getRestoreFileProgress() != kDone) ui::WaitDispatchingMessages(kPollPauseMilliseconds);
  } catch (...) {
    ui::SetWaitCursor(false);
    throw;
  }
  ui::SetWaitCursor(false);
}

int CVeskaroDlg::SaveSelectedFiles(const std::vector<int>& indices, int* special, const std::vector<int>& rows) {
  const double filesShare = m_bAvchd == 1 ? kAvchdFilesShare : 100.0;
  int saved = 0;
  int processed = 0;
  int filesPercent = 0;
  bool error = false;
  auto streams = std::make_shared<std::vector<std::string>>();
  *special = 0;
  m_bSaving = 1;

  const std::string base = m_strSaveFolder.empty() ? m_strSavePath : m_strSavePath + "/" + m_strSaveFolder;
  const std::string target = CreateSaveFolder(base);
  m_strSavedFolder = target;
  SaveNaming naming(target, m_bAvchd == 1);
  const int count = int(rows.size());
  m_page6.StartRestoreProgress(count);
  EnableItem(IDC_BACK, false);
  EnableItem(IDC_NEXT, false);
  SetItemFocus(IDC_CANCEL_CLOSE);

  for (int i = 0; i < count; ++i) {
    if (m_bAbortSave) {
      m_bSaving = 0;
      ShowMessageById(kMessageSaveAborted);
      EnableItem(IDC_CANCEL_CLOSE, true);
      break;
    }
    const unsigned index = unsigned(indices[size_t(i)]);
    const std::shared_ptr<ARCHIVE_FILE_INFO> record = m_controller.getArchiveFileInfo(index);
    const std::string path = naming.PathFor(m_page5.GetItemName(rows[size_t(i)]));
    ui::PumpWaitingMessages();
    try {
      SaveOneFile(index, record ? record->fileSize : 0, path);
    } catch (const QzIOException& failure) {
      WriteErrorLog(ERRPART_SAVE, failure);
      ShowMessageById(IsDiskFull(failure) ? kMessageDiskFull : kMessageSaveFailed);
      m_nResult = processed == 0 ? RESULT_SAVE_ERROR : RESULT_SAVE_ERROR_PARTIAL;
      error = true;
      break;
    }
    if (m_bAvchd == 1 && m_controller.IsAvchdStreamFile(index, path.c_str()))
      streams->push_back(path);
    else
      ++saved;
    ++processed;
    filesPercent = int(filesShare * (i + 1) / count);
    m_page6.UpdateRestoreProgress(saved, filesPercent);
  }

  if ((m_bAvchd == 1 && !streams->empty()) || naming.MpoCount() > 0) *special = 1;
  if (m_bAvchd == 1 && !m_bAbortSave && !error && !streams->empty())
    saved += RebuildAvchd(target, streams, saved, filesPercent);
  GiveToInvokingUser(target);
  if (m_bAbortSave && !error) m_nResult = processed >= 1 ? RESULT_ABORTED_PARTIAL : RESULT_CANCELLED;
  if (m_bAbortSave) ui::SetWaitCursor(false);  // shown since the abort was asked for
  m_bAbortSave = 0;
  ui::WaitDispatchingMessages(50);
  return saved;
}

// The streams rebuilt, polled to the end; a cancel asked for on the way is passed on once and the
// rebuild still polled until it has stopped. Answers the streams saved.
int CVeskaroDlg::RebuildAvchd(const std::string& target, const std::shared_ptr<std::vector<std::string>>& streams,
                              int saved, int filesPercent) {
  unsigned long analysis = 0;
  unsigned long done = 0;
  unsigned long build = 0;
  try {
    m_controller.restoreAvchd(target, streams);
    bool cancelSent = false;
    while (analysis < kDone || build < kDone) {
      ui::SetWaitCursor(true);
      ui::WaitDispatchingMessages(kPollPauseMilliseconds);
      m_controller.getRestoreAvchdProgress(analysis, done, build);
      const int percent = filesPercent + int(kAvchdAnalysisShare * double(analysis) / 100 +
                                             kAvchdBuildShare * double(build) / 100);
      m_page6.UpdateRestoreProgress(saved + int(done), percent);
      if (m_bAbortSave && !cancelSent) {
        m_controller.cancelRestoreAvchd();
        cancelSent = true;
      }
    }
  } catch (const QzIOException& failure) {
    ui::SetWaitCursor(false);
    WriteErrorLog(ERRPART_SAVE, failure);
    ShowMessageById(IsDiskFull(failure) ? kMessageAvchdDiskFull : kMessageSaveFailed);
    return 0;
  }
  ui::SetWaitCursor(false);
  if (m_bAbortSave) {
    ShowMessageById(kMessageSaveAborted);
    EnableItem(IDC_CANCEL_CLOSE, true);
  }
  return int(done);
}
