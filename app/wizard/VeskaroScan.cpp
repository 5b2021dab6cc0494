// The scan of step 4: the rescue started in the controller, then polled on this thread until it
// reports 100, each new found file listed on the result page as soon as the controller has it, with
// the window's messages dispatched between records and between polls so that Cancel, moves and
// repaints are handled while it runs.
#include <unistd.h>

#include <filesystem>

#include "app/log/ErrorLog.h"
#include "app/ui/MessageLoop.h"
#include "app/ui/WaitCursor.h"
#include "app/wizard/VeskaroDlg.h"
#include "app/wizard/WizardMessages.h"
#include "app/wizard/WizardPaths.h"
#include "platform/FileSystem.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned long kDone = 100;
constexpr int kPollPauseMilliseconds = 50;
constexpr int kScanShare = 90;  // of the bar, for the analysis; the rest for the files still to list
// Larger pictures are restored for their thumbnails on the controller's worker: read from a slow
// card on this thread, they would hold the window for longer than a click may wait.
constexpr uint64_t kThumbnailRestoreHere = 1 << 20;
constexpr int kRestorePollMilliseconds = 5;

}  // namespace

void CVeskaroDlg::SetScanBar(int position) {
  m_page4.UpdateElapsedTime(true);
  m_page4.m_progress.SetPos(position);
  m_page4.UpdateData(false);
}

int CVeskaroDlg::RunRescue() {
  int listed = 0;
  unsigned next = 0;
  unsigned long progress = 0;
  bool cancelled = false;
  bool started = false;
  EnableItem(IDC_NEXT, false);
  EnableItem(IDC_BACK, false);
  EnableItem(IDC_CANCEL_CLOSE, false);
  const auto cancelRequested = [&] {
    if (!m_bCancelScan) return false;
    cancelled = true;
    CancelRescue();
    return true;
  };
  const auto listNext = [&] {
    if (AddFoundFile(next, listed)) ++listed;
    ++next;
    m_page4.UpdateFoundCount(listed);
  };
  try {
    ui::SetWaitCursor(true);
    m_controller.rescue(m_chDrive, m_bAvchd);
    ui::SetWaitCursor(false);
    started = true;
    m_page4.StartProgress(m_strTimeLow);
    EnableItem(IDC_CANCEL_CLOSE, true);
    m_page3.ShowSummary(false);
    ShowStep(m_nStep);
    SetStepBitmap(m_nStep);

    while (progress != kDone) {
      ui::PumpWaitingMessages();
      if (cancelRequested()) break;
      const unsigned count = m_controller.getNumberOfRescueFiles();
      if (count != 0 && !(count == unsigned(listed) && listed != 0)) {
        // A burst is listed one record per pass of the pump, without pauses.
        for (;;) {
          ui::PumpWaitingMessages();
          if (cancelRequested() || next >= count) break;
          listNext();
          const unsigned long now = m_controller.getRescueProgress();
          if (now == kDone) break;
          SetScanBar(int(now * kScanShare / 100));
        }
      }
      progress = m_controller.getRescueProgress();
      SetScanBar(int(progress * kScanShare / 100));
      ui::WaitDispatchingMessages(kPollPauseMilliseconds);
    }

    const unsigned count = m_controller.getNumberOfRescueFiles();
    if (count == 0 || count == unsigned(listed) || cancelled) {
      for (int bar = kScanShare; bar <= 100; ++bar) SetScanBar(bar);
    } else if (count != next) {
      while (next < count) {
        ui::PumpWaitingMessages();
        if (m_bCancelScan) {
          CancelRescue();
          break;
        }
        listNext();
        const int bar = kScanShare + int(10.0 * listed / count);
        if (bar > 100) break;
        SetScanBar(bar);
      }
    }
    m_page4.StopProgress();
    return listed;
  } catch (const QzIOException& error) {
    if (!started) ui::SetWaitCursor(false);
    EnableItem(IDC_CANCEL_CLOSE, true);
    WriteErrorLog(started ? ERRPART_SCAN : ERRPART_RESCUE_START, error);
    m_page4.StopProgress();
    throw;
  } catch (...) {
    EnableItem(IDC_CANCEL_CLOSE, true);
    WriteUnknownErrorLog();
    m_controller.cancel();
    m_page4.StopProgress();
    throw QzIOException(kErrorUnexpected, "VeskaroDlg", 1433);
  }
}

// A picture whose thumbnail cannot be made is listed all the same, with its file icon: it can
// still be saved.
bool CVeskaroDlg::AddFoundFile(unsigned index, int listedSoFar) {
  char path[platform::kMaxPath] = {};
  if (listedSoFar == 0) m_page5.ClearResults();
  const std::shared_ptr<ARCHIVE_FILE_INFO> record = m_controller.getArchiveFileInfo(index);
  if (!record) return false;
  const bool thumbnail =
      GetFileTypeByExtension(record->fileName) == FT_IMAGE && m_bMenuDisplay && m_page5.MakesThumbnails();
  bool restored = false;
  if (thumbnail) {
    try {
      RestoreForThumbnail(index, record->fileSize, path);
      restored = true;
    } catch (const QzIOException& error) {
      WriteErrorLog(ERRPART_PREVIEW, error);
    }
  }
  m_page5.AddResultItem(listedSoFar, record, restored ? path : "", index);
  if (path[0] != '\0') DeleteWorkFile(path);  // made into a thumbnail, or left by a failed restore
  return true;
}

// Into the work folder, under the name the controller chooses, which path receives.
void CVeskaroDlg::RestoreForThumbnail(unsigned index, uint64_t size, char* path) {
  if (size <= kThumbnailRestoreHere) {
    m_controller.restoreFile(index, path, 0);
    return;
  }
  m_controller.getRestoreFileName(index, path);
  m_controller.restoreFile(index, path, 1);
  while (m_controller.getRestoreFileProgress() != kDone) ui::WaitDispatchingMessages(kRestorePollMilliseconds);
}

// Only a file of the work folder itself is deleted, whatever name the card gave it.
void CVeskaroDlg::DeleteWorkFile(const std::string& path) {
  const fs::path file = fs::path(path).lexically_normal();
  const std::string folder = QualifiedPath(m_controller.getArchiveFolder());
  if (file.parent_path() != fs::path(folder) || !LiesInside(file.string(), folder)) return;
  unlink(file.c_str());
}

void CVeskaroDlg::CancelRescue() {
  EnableItem(IDC_CANCEL_CLOSE, false);
  ui::SetWaitCursor(true);
  m_controller.cancel();
  ui::SetWaitCursor(false);
  ShowMessageById(kMessageScanCancelled);
  m_bCancelScan = 0;
  EnableItem(IDC_CANCEL_CLOSE, true);
}
