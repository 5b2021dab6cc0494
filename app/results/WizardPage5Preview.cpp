// Previews on the result page: the selected row restored into a temporary file of the controller's
// work folder (on the worker, with a progress window, above 5 MiB), and shown in the preview window,
// a pane docked in the main window or a separate window beside it.
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app/preview/PrevProgress.h"
#include "app/results/WizardPage5.h"
#include "app/ui/TemporaryFiles.h"
#include "app/ui/WaitCursor.h"
#include "common/BoundedText.h"
#include "platform/ErrorCodes.h"

namespace {

constexpr size_t kPathCapacity = 260;
constexpr char kTemporaryPrefix[] = "TD_";
constexpr char kSourceName[] = "WizardPage5";
constexpr unsigned kPreviewFailedMessage = 10225;
// The wait after the progress window has closed, for the worker to let go of the file.
constexpr int kAfterProgressMilliseconds = 500;
// The docked pane, 196 x 191 pixels, from the corner of the main window's frame, on a frame whose
// client area begins 3 pixels in and 48 down (border, caption and menu bar); the pane is a child
// of the client area, placed there.
constexpr ui::Rect kDockedPane{579, 127, 775, 318};
constexpr ui::Point kFrameToClient{3, 48};
constexpr int kListWidthSeparate = 588;
constexpr int kListWidthDocked = 388;

}  // namespace

ui::Rect CWizardPage5::DockedPaneRect() const {
  return {kDockedPane.left - kFrameToClient.x, kDockedPane.top - kFrameToClient.y,
          kDockedPane.right - kFrameToClient.x, kDockedPane.bottom - kFrameToClient.y};
}

void CWizardPage5::ShowSelectedPreview() {
  if (!m_bThumbnails) return;
  if (m_bPlaying) m_preview.m_preview.StopPreview();
  const PreviewFileType kind = RestoreSelectedForPreview();
  const std::string name = m_nPreviewRow >= 0 ? m_list.GetItemText(m_nPreviewRow, 0) : std::string();
  m_preview.ShowPreview(m_strPreviewFile.c_str(), name.c_str(), kind);
}

// The row is remembered only with a file restored for it: after a failure the preview shows
// nothing, and the next preview of any row restores it anew.
PreviewFileType CWizardPage5::RestoreSelectedForPreview() {
  const int row = m_list.GetSelectedItem();
  if (row < 0 || row >= int(m_items.size())) return FT_NONE;
  const PreviewFileType type = m_items[size_t(row)].nType;
  const bool restored = row == m_nPreviewRow && !m_strPreviewFile.empty();
  const std::string path = restored ? m_strPreviewFile : RestoreToTempFile(row, type);
  if (path.empty()) {
    m_strPreviewFile.clear();
    m_nPreviewRow = -1;
    return FT_NONE;
  }
  m_nPreviewRow = row;
  m_strPreviewFile = path;
  if (!IsPlayedKind(type)) SetDlgItemText(kPreviewButton, m_strPlayText);
  return type;
}

// Movies and sound keep their own name (players go by the extension), in a file made anew; every
// other file goes into a new "TD_" file of a unique name. The file made is deleted again when the
// restore fails.
std::string CWizardPage5::RestoreToTempFile(int row, PreviewFileType type) {
  if (!m_controller || row < 0 || row >= int(m_items.size())) return {};
  const ResultItem& item = m_items[size_t(row)];
  char path[kPathCapacity] = {};
  std::string created;
  try {
    uint32_t error = 0;
    if (IsPlayedKind(type)) {
      m_controller->getRestoreFileName(item.nArchiveIndex, path);
      if (!ui::CreateFileAnew(path, error)) throw QzIOException(error, kSourceName, __LINE__);
    } else {
      const std::string unique = ui::CreateUniqueFile(m_controller->getArchiveFolder(), kTemporaryPrefix, error);
      if (unique.empty()) throw QzIOException(error, kSourceName, __LINE__);
      copyBoundedText(path, sizeof path, unique.c_str());
    }
    created = path;
    ui::SetWaitCursor(true);
    if (item.nSize > kAsyncRestoreSize) {
      m_controller->restoreFile(item.nArchiveIndex, path, 1);
      CPrevProgress progress(*m_controller, this);
      progress.DoModal();
      if (progress.m_error) std::rethrow_exception(progress.m_error);
      std::this_thread::sleep_for(std::chrono::milliseconds(kAfterProgressMilliseconds));
    } else {
      m_controller->restoreFile(item.nArchiveIndex, path, 0);
    }
    ui::SetWaitCursor(false);
    return path;
  } catch (const QzIOException& error) {
    ui::SetWaitCursor(false);
    if (error.getErrorCode() == ERROR_DISK_FULL || error.getErrorCode() == ERROR_WRITE_FAULT)
      ShowMessageById(kPreviewFailedMessage);
    if (m_writeErrorLog) m_writeErrorLog(kErrorPartPreview, error);
    std::error_code ignored;
    if (!created.empty()) std::filesystem::remove(created, ignored);
    return {};
  }
}

void CWizardPage5::OnBnClickedPreview() {
  if (m_bPlaying) m_preview.m_preview.StopPreview();
  else ShowSelectedPreview();
}

void CWizardPage5::OnPreviewPlayState(int stopped, void* user) {
  auto* page = static_cast<CWizardPage5*>(user);
  page->SetDlgItemText(kPreviewButton, stopped ? page->m_strPlayText : page->m_strStopText);
  page->m_bPlaying = !stopped;
}

void CWizardPage5::OnNMDblclkResultList(int item) {
  if (item >= 0 && item == m_list.GetSelectedItem()) ShowSelectedPreview();
}

void CWizardPage5::SetPreviewMode(bool floating) {
  m_bFloatingPreview = floating ? 1 : 0;
  if (!m_strPreviewFile.empty()) ClearPreview();
  LayoutList();
  UpdatePreviewLayout();
}

void CWizardPage5::ClearPreview() {
  m_preview.m_preview.ClearPreview();
  m_strPreviewFile.clear();
}

void CWizardPage5::LayoutList() {
  if (!HasWindow()) return;
  ShowItem(kPreviewButton, !m_bFloatingPreview);
  const ui::Rect list = GetItemRect(kList);
  const int width = m_bFloatingPreview ? kListWidthSeparate : kListWidthDocked;
  MoveItem(kList, {list.left, list.top, list.left + width, list.bottom});
  ShowItem(kList, true);
  m_list.Arrange();
}

// The window is made anew in its mode, hidden; the control keeps the file it shows.
bool CWizardPage5::CreatePreviewWindow() {
  ui::Dialog* main = GetParent();
  if (!main || !main->HasWindow()) return false;
  m_preview.DestroyWindow();
  if (!(m_bFloatingPreview ? m_preview.CreateSeparate(*main) : m_preview.CreatePane(*main))) return false;
  m_preview.m_preview.m_pfnNotify = &CWizardPage5::OnPreviewPlayState;
  m_preview.m_preview.m_pUser = this;
  return true;
}

void CWizardPage5::UpdatePreviewLayout() {
  if (m_bPlaying) m_preview.m_preview.StopPreview();
  if (!CreatePreviewWindow()) return;
  ui::Dialog* main = GetParent();
  m_preview.m_preview.StopPreview();
  m_preview.ShowItem(CPreviewWindow::kSlider, IsPlayedKind(m_preview.m_nKind));
  if (m_bFloatingPreview) {
    if (m_bOperatorMode) m_strPreviewFile.clear();
    main->RedrawWindow();
  } else {
    MovePreviewWindow();
    m_preview.ShowWindow(true);
  }
}

void CWizardPage5::MovePreviewWindow() {
  if (!m_bFloatingPreview && m_preview.HasWindow()) m_preview.MoveWindow(DockedPaneRect());
}

void CWizardPage5::HidePreview() {
  m_preview.ShowWindow(false);
  if (m_bOperatorMode) m_strPreviewFile.clear();
  if (GetParent() && GetParent()->HasWindow()) GetParent()->RedrawWindow();
}

void CWizardPage5::OnShowWindow(bool show) {
  if (!show) HidePreview();
}

void CWizardPage5::EnablePreviewWindow(bool enable) { m_preview.EnableWindow(enable); }
