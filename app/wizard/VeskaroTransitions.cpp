// What Next, Back and Cancel do at each step of the wizard.
#include <cinttypes>
#include <cstdio>

#include "app/host/Desktop.h"
#include "app/ui/MessageBox.h"
#include "app/ui/WaitCursor.h"
#include "app/wizard/VeskaroDlg.h"
#include "app/wizard/WizardMessages.h"

namespace {

// Moves the wizard from step to step by a switch on m_nStep: Next checks the current step, fills
// the page that follows and shows it, and endings go through Finish to the last page. The scan and
// the save run to their end inside OnNext and dispatch messages meanwhile, so OnCancelOrClose can
// be entered while OnNext is still on the stack. At those times it only raises a flag, which the
// loop picks up and acts on.
constexpr char kElapsedCaption[] = "処理時間";

}  // namespace

void CVeskaroDlg::GoToStep(int step) {
  m_nStep = step;
  ShowStep(step);
  SetStepBitmap(step);
}

void CVeskaroDlg::Finish(int result, int saved, int special) {
  m_nResult = result;
  m_nStep = STEP_FINISH;
  m_page7.ShowResult(FinishInfo{result, saved, m_bDispFolder ? 1 : 0, special});
  ShowStep(STEP_FINISH);
  SetStepBitmap(STEP_FINISH);
  ReleaseThumbnailImageList();
}

void CVeskaroDlg::ShowElapsedTime(std::time_t start) {
  const int64_t span = int64_t(std::time(nullptr) - start);
  char text[128];
  // A span of 93784 seconds shows as 01日 02時 03分 04秒.
  std::snprintf(text, sizeof text, "%02" PRId64 "日 %02d時 %02d分 %02d秒", span / 86400, int(span % 86400 / 3600),
                int(span % 3600 / 60), int(span % 60));
  ui::MessageBox(this, text, kElapsedCaption, ui::MB_OK);
}

void CVeskaroDlg::OnNext() {
  switch (m_nStep) {
    case STEP_WELCOME:
      if (!CheckTempDriveSpace()) return Finish(RESULT_NONE);
      RefreshDrivePage();
      return GoToStep(STEP_DRIVE);
    case STEP_DRIVE: {
      if (!CheckTempDriveSpace()) return Finish(RESULT_NONE);
      uint64_t capacity = 0;
      m_chDrive = m_page2.GetSelectedDrive(capacity);
      if (m_chDrive == 0 || capacity == 0) {
        ShowMessageById(m_chDrive == 0 ? kMessageNoDrive : kMessageDriveNotReady);
        return RefreshDrivePage();
      }
      FormatRescueTimeEstimate(m_strTimeLow, m_strTimeHigh);
      m_page3.ShowSummary(true);
      m_strDriveSize = m_page3.SetSummary(m_chDrive, capacity, m_strTimeLow, m_strTimeHigh);
      return GoToStep(STEP_CONFIRM);
    }
    case STEP_CONFIRM: return NextFromConfirm();
    // Reached from the end of NextFromConfirm, as the scan disables the Next button; view choices
    // made in the menu earlier reach the page here.
    case STEP_SCAN:
      m_nStep = STEP_RESULTS;
      m_page5.SetPreviewMode(IsPreviewMenuChecked());
      m_page5.SetViewMode(IsReportViewMenuChecked());
      return GoToStep(STEP_RESULTS);
    case STEP_RESULTS: return NextFromResults();
    case STEP_DESTINATION: return NextFromDestination();
    default: return;
  }
}

void CVeskaroDlg::NextFromConfirm() {
  if (!CheckTempDriveSpace()) return Finish(RESULT_NONE);
  m_bAvchd = m_page3.IsDlgButtonChecked(CWizardPage3::kSkipAvchdCheck) == ui::BST_CHECKED ? 0 : 1;
  // Set before the scan: RunRescue shows the step held in m_nStep, and Cancel raises m_bCancelScan
  // only at this one.
  m_nStep = STEP_SCAN;
  EnableMenuItems(false);
  const std::time_t start = std::time(nullptr);
  int files = 0;
  bool failed = false;
  try {
    files = RunRescue();
  } catch (const QzIOException&) {
    files = 0;  // logged by the scan; what it had listed is dropped with it
    failed = true;
  }
  m_page5.OnRescueFinished();
  if (m_bTimeMode) ShowElapsedTime(start);
  // Zero also covers a scan that found nothing or was cancelled before its first file; one
  // cancelled after five files goes on to the results with those five.
  if (files == 0) {
    ui::SetWaitCursor(true);
    if (failed) ShowMessageById(kMessageScanFailed);
    Finish(RESULT_NONE);
    EnableMenuItems(true);
    ui::SetWaitCursor(false);
  }
  OnNext();  // on to the results when files were listed; nothing on the finish page
  EnableMenuItems(true);
}

void CVeskaroDlg::NextFromResults() {
  m_page5.ClearPreview();
  if (m_page5.CountCheckedRows() == 0) {
    // Only No stays on the page; the 0 of a box that could not be shown leads to the finish page,
    // as Yes does.
    if (ShowMessageById(kMessageNothingTicked) == ui::IDNO) return;
    return Finish(RESULT_CANCELLED);
  }
  m_page6.SetDestination(m_strSavePath, m_strSaveFolder);
  GoToStep(STEP_DESTINATION);
}

void CVeskaroDlg::NextFromDestination() {
  m_bSaving = 0;
  if (!AcceptDestination()) return;
  // The save pairs rows and indices by position, so both are read here with no change of ticks
  // between them.
  const std::vector<int> rows = m_page5.GetCheckedRows();
  const std::vector<int> indices = m_page5.GetCheckedArchiveIndices();
  EnableMenuItems(false);
  m_page5.DeleteThumbnailList();
  const std::time_t start = std::time(nullptr);
  // Preset because SaveSelectedFiles overwrites it only on a failure or an abort.
  m_nResult = RESULT_SAVED;
  int special = 0;
  const int saved = SaveSelectedFiles(indices, &special, rows);
  if (m_bTimeMode) ShowElapsedTime(start);
  m_bSaving = 0;
  EnableMenuItems(true);
  Finish(m_nResult, saved, special);
}

void CVeskaroDlg::OnBack() {
  switch (m_nStep) {
    case STEP_DRIVE: m_nStep = STEP_WELCOME; break;
    case STEP_CONFIRM:
      m_nStep = STEP_DRIVE;
      RefreshDrivePage();
      break;
    case STEP_DESTINATION:
      m_nStep = STEP_RESULTS;
      // The menu marks may have changed at step 6, where the handlers leave the page alone, so
      // they are applied now.
      m_page5.m_bFloatingPreview = IsPreviewMenuChecked() ? 1 : 0;
      m_page5.ClearPreview();
      m_page5.LayoutList();
      m_page5.UpdatePreviewLayout();
      m_page5.SetViewMode(IsReportViewMenuChecked());
      break;
  }
  ShowStep(m_nStep);
  SetStepBitmap(m_nStep);
}

void CVeskaroDlg::OnCancelOrClose() {
  switch (m_nStep) {
    case STEP_FINISH:
      SaveSettings();
      // A save that failed on its first file, or was aborted before it, opens no folder.
      if (m_page7.IsDlgButtonChecked(CWizardPage7::kOpenFolderCheck) == ui::BST_CHECKED &&
          (m_nResult == RESULT_SAVED || m_nResult == RESULT_SAVE_ERROR_PARTIAL || m_nResult == RESULT_ABORTED_PARTIAL))
        host::openFolderInFileManager(m_strSavedFolder);
      EndDialog(ui::IDOK);
      return;
    case STEP_SCAN: m_bCancelScan = 1; return;
    case STEP_RESULTS:
    case STEP_DESTINATION: {
      // m_bSaving tells a running save, which gets the abort flag, from a page still waiting for
      // its destination, which gets the question below.
      if (m_nStep == STEP_DESTINATION && m_bSaving) {
        m_bAbortSave = 1;
        EnableItem(IDC_CANCEL_CLOSE, false);
        ui::SetWaitCursor(true);  // until the save loop has stopped
        return;
      }
      const bool results = m_nStep == STEP_RESULTS;
      if (results) m_page5.EnablePreviewWindow(false);
      if (ShowMessageById(kMessageQuitRescue) == ui::IDNO) {
        if (results) m_page5.EnablePreviewWindow(true);
        return;
      }
      if (IsPreviewMenuChecked()) m_page5.HidePreview();
      m_page5.ClearPreview();
      Finish(RESULT_CANCELLED);
      return;
    }
    // Steps 1 to 3 close at once, with no question and no SaveSettings; the image list is released
    // here because Finish is not passed through.
    default:
      ReleaseThumbnailImageList();
      EndDialog(ui::IDOK);
      return;
  }
}
