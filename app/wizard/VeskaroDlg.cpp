/*
 * Runs the wizard's main window and the seven pages inside it. The pages are all created at the
 * start over one placeholder, and ShowStep then shows one of them and sets the shared buttons to
 * suit it. Settings are loaded before the pages are made and passed on to the controller and the
 * results page. Messages and error logs from the steps come together here, where the caption, the
 * drive and the chosen destination are known.
 */
#include "app/wizard/VeskaroDlg.h"

#include <cinttypes>
#include <cstdio>

#include "app/base/ResourceApp.h"
#include "app/base/ResourceText.h"
#include "app/help/Help.h"
#include "app/log/ErrorLog.h"
#include "app/templates/DialogTemplates.h"
#include "app/ui/MessageBox.h"
#include "app/ui/MessageLoop.h"
#include "app/ui/Picture.h"
#include "app/wizard/ProgramPictures.h"
#include "app/ui/WaitCursor.h"
#include "app/wizard/WizardMessages.h"
#include "app/wizard/WizardPaths.h"

namespace {

constexpr unsigned kStepBitmapBase = 5000;
constexpr unsigned kMinuteUnit = 10147;
constexpr unsigned kSecondUnit = 10148;

ui::Picture StepBitmap(int step) {
  const CResourceApp* app = GetResourceApp();
  // The bitmaps are numbered by step, so step 3 uses 5003. Without a loaded resource library the
  // picture is empty.
  return app && app->m_hResDll ? app->m_hResDll->LoadBitmap(kStepBitmapBase + unsigned(step)) : ui::Picture();
}

std::string TwoDigits(uint64_t value) {
  char text[32];
  // Two digits are a minimum, not a limit: 5 becomes "05", 124 stays "124".
  std::snprintf(text, sizeof text, "%02" PRIu64, value);
  return text;
}

}  // namespace

CVeskaroDlg::CVeskaroDlg(TandrelControllerInterface& controller)
    : CBaseDialog(IDD_MAIN),
      m_controller(controller),
      m_page1(this),
      m_page2(this),
      m_page3(this),
      m_page4(this),
      m_page5(this),
      m_page6(this),
      m_page7(this) {
  m_bMenuDisplay = true;
  m_page5.SetController(&m_controller);
  // The page calls back into this dialog. Holding this is sound because the page is a member and
  // is destroyed with it.
  m_page5.SetErrorLogWriter([this](int part, const QzIOException& error) { WriteErrorLog(part, error); });
}

CVeskaroDlg::~CVeskaroDlg() {
  // The pages' windows go while the page objects still exist. An exception leaving a destructor
  // would end the program, so it is stopped here.
  try {
    DestroyPages();
  } catch (...) {
  }
}

bool CVeskaroDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  SetIcon(ui::Picture::FromProgramIcon(kProgramIcon));
  // Comes before CreatePages so that the results page already has its thumbnail and operator flags
  // when its window is made.
  LoadSettings();
  CreatePages();
  if (!InitButtonsAndMenu()) {
    ui::PostQuitMessage(0);
    return false;
  }
  SetItemPicture(IDC_SIDE_PICTURE, ui::Picture::FromProgramBitmap(kProgramBitmap));
  SetStepBitmap(STEP_WELCOME);
  return true;
}

void CVeskaroDlg::DestroyWindow() {
  SetItemPicture(IDC_SIDE_PICTURE, ui::Picture());
  SetItemPicture(IDC_STEP_PICTURE, ui::Picture());
  CBaseDialog::DestroyWindow();
}

bool CVeskaroDlg::OnCommand(int id) {
  switch (id) {
    case ID_MENU_EXIT:
    case IDC_CANCEL_CLOSE: OnCancelOrClose(); return true;
    case ID_MENU_HELP: OnMenuHelp(); return true;
    case ID_MENU_ABOUT: OnMenuAbout(); return true;
    case ID_MENU_FLOATING_PREVIEW: OnMenuFloatingPreview(); return true;
    case ID_MENU_ICON_VIEW: OnMenuIconView(); return true;
    case ID_MENU_REPORT_VIEW: OnMenuReportView(); return true;
    case IDC_BACK: OnBack(); return true;
    case IDC_NEXT: OnNext(); return true;
    default: return CBaseDialog::OnCommand(id);
  }
}

void CVeskaroDlg::OnClose() { OnCancelOrClose(); }

// The preview can be a window of its own, which does not move along with the main window by
// itself.
void CVeskaroDlg::OnMove() { m_page5.MovePreviewWindow(); }

bool CVeskaroDlg::OnHelpInfo() {
  OpenHelp();
  return true;
}

ui::Dialog* CVeskaroDlg::PageOf(int step) {
  // Steps count from 1 and the array from 0, so step 5 gives pages[4], which is m_page5. The order
  // here must follow the step numbers; a step outside the range gives null.
  ui::Dialog* const pages[] = {&m_page1, &m_page2, &m_page3, &m_page4, &m_page5, &m_page6, &m_page7};
  return step >= STEP_WELCOME && step <= STEP_FINISH ? pages[step - 1] : nullptr;
}

void CVeskaroDlg::CreatePages() {
  ShowItem(IDC_PAGE_PLACEHOLDER, false);
  // The hidden placeholder serves only to give the pages their common position and size.
  const ui::Rect rect = GetItemRect(IDC_PAGE_PLACEHOLDER);
  for (int step = STEP_WELCOME; step <= STEP_FINISH; ++step) {
    ui::Dialog* page = PageOf(step);
    page->Create(this);
    page->MoveWindow(rect);
  }
  m_nStep = STEP_WELCOME;
  ShowStep(STEP_WELCOME);
}

void CVeskaroDlg::DestroyPages() {
  for (int step = STEP_WELCOME; step <= STEP_FINISH; ++step) PageOf(step)->DestroyWindow();
}

void CVeskaroDlg::ShowStep(int step) {
  // All pages are hidden and disabled first, so no earlier page can stay visible or take input
  // beside the new one.
  for (int other = STEP_WELCOME; other <= STEP_FINISH; ++other) {
    PageOf(other)->ShowWindow(false);
    PageOf(other)->EnableWindow(false);
  }
  // The Next button has three texts: one for the welcome, drive and results steps, one for the
  // destination, from which the save starts, and one for the rest.
  const unsigned nextText = step == STEP_WELCOME || step == STEP_DRIVE || step == STEP_RESULTS ? 10115
                            : step == STEP_DESTINATION                                         ? 10116
                                                                                               : 10112;
  SetDlgItemTextFromResource(IDC_NEXT, this, nextText);
  SetItemFocus(IDC_NEXT);
  SetDlgItemTextFromResource(IDC_CANCEL_CLOSE, this, step == STEP_FINISH ? 10120 : 10113);
  ui::Dialog* page = PageOf(step);
  // For a step outside the range no page is shown, and the buttons keep the state they had.
  if (!page) return;
  page->ShowWindow(true);
  page->EnableWindow(true);
  switch (step) {
    case STEP_WELCOME:
      ShowItem(IDC_BACK, true);
      EnableItem(IDC_BACK, false);
      ShowItem(IDC_NEXT, true);
      EnableItem(IDC_NEXT, true);
      SetItemFocus(IDC_NEXT);
      break;
    case STEP_DRIVE:
      // Next is left alone here, because RefreshDrivePage enables it according to the number of
      // drives found.
      EnableItem(IDC_BACK, true);
      m_page2.m_list.SetFocus();
      break;
    // Only the focus is set; Back and Next stay as the step before left them.
    case STEP_CONFIRM: SetItemFocus(IDC_NEXT); break;
    case STEP_SCAN:
      // Neither direction is open during the scan, which leaves Cancel as the way out. The results
      // step enables Next again.
      EnableItem(IDC_BACK, false);
      EnableItem(IDC_NEXT, false);
      SetItemFocus(IDC_CANCEL_CLOSE);
      break;
    case STEP_RESULTS:
      EnableItem(IDC_BACK, false);
      EnableItem(IDC_NEXT, true);
      SetItemFocus(IDC_NEXT);
      break;
    case STEP_DESTINATION:
      EnableItem(IDC_BACK, true);
      SetItemFocus(IDC_NEXT);
      break;
    case STEP_FINISH:
      // Back and Next are hidden, not just disabled; the welcome step is the one that shows them
      // again.
      ShowItem(IDC_BACK, false);
      ShowItem(IDC_NEXT, false);
      EnableItem(IDC_CANCEL_CLOSE, true);
      SetItemFocus(IDC_CANCEL_CLOSE);
      break;
  }
}

// The picture a step replaces is released with its handle: nothing is left to delete, and nothing
// can fail doing it.
void CVeskaroDlg::SetStepBitmap(int step) {
  if (step < STEP_WELCOME || step > STEP_FINISH) return;
  SetItemPicture(IDC_STEP_PICTURE, StepBitmap(step));
}

bool CVeskaroDlg::InitButtonsAndMenu() {
  // Loaded first, since the caption is the title of the message boxes and part of the error log's
  // context.
  if (!LoadResourceString(10100, m_strCaption)) return false;
  if (!SetDlgItemTextFromResource(IDC_BACK, this, 10114)) return false;
  EnableItem(IDC_BACK, false);
  if (!SetDlgItemTextFromResource(IDC_NEXT, this, 10115)) return false;
  if (!SetDlgItemTextFromResource(IDC_CANCEL_CLOSE, this, 10113)) return false;
  for (int button : {IDC_BACK, IDC_NEXT, IDC_CANCEL_CLOSE}) m_fontCache.SetBoldFont(this, button, m_nFontSize);
  if (!CreateMenuBar()) return false;
  SetItemFocus(IDC_NEXT);
  return true;
}

void CVeskaroDlg::RefreshDrivePage() {
  m_page2.m_bListFixed = m_bHddMode ? 1 : 0;
  // With no drive in the list there is nothing to go on with, so Next is disabled.
  EnableItem(IDC_NEXT, m_page2.RefreshDriveList() >= 1);
}

void CVeskaroDlg::ReleaseThumbnailImageList() {
  m_page2.ReleaseDriveImages();
  m_page5.ResetList();
}

int CVeskaroDlg::ShowMessageById(unsigned id) {
  std::string text;
  // A result of 0 means that no box was shown, because the text or its style is missing; otherwise
  // the result is the button pressed.
  if (!LoadResourceString(id, text)) return 0;
  const std::optional<unsigned> style = MessageStyleOf(id);
  if (!style) return 0;
  if (id == kMessageConfirmCreate) {
    std::string question;
    if (!LoadResourceString(kMessageConfirmCreateQuestion, question)) return 0;
    // The path comes from m_strSavePath and not from a parameter, so the caller must have set it
    // before asking; AcceptDestination does.
    text += "\r\n\r\n \"" + m_strSavePath + "\"\r\n\r\n" + question;
  } else if (id == kMessagePathTooLong) {
    // Shows the full path in the qualified form, the form whose length CheckSaveFolder measures.
    text += "\r\n\r\n" + QualifiedPath(m_strSavePath + "/" + m_strSaveFolder);
  }
  return ui::MessageBox(this, text, m_strCaption, *style);
}

void CVeskaroDlg::ShowResourceLoadError(unsigned id) {
  char text[128];
  std::snprintf(text, sizeof text, "Halvane Dialog\nLoad Error!! ResourceID : %u", id);
  // The caption can still be empty if its own text was missing. The substitute is kept for later
  // boxes too.
  if (m_strCaption.empty()) m_strCaption = "Halvorane";
  ui::MessageBox(this, text, m_strCaption, ui::MB_ICONERROR);
}

// "62 min 05 s": whole minutes without hours, then the seconds within the minute; the same for the
// doubled estimate that a scan with AVCHD salvage takes.
void CVeskaroDlg::FormatRescueTimeEstimate(std::string& low, std::string& high) {
  // Cleared first, so both stay empty when the controller cannot give a time.
  low.clear();
  high.clear();
  ui::SetWaitCursor(true);
  uint64_t seconds = 0;
  try {
    seconds = m_controller.getRescueTime(m_chDrive);
  } catch (const QzIOException& error) {
    // The cursor is reset before logging, because WriteErrorLog switches the wait cursor on and
    // off itself.
    ui::SetWaitCursor(false);
    WriteErrorLog(ERRPART_RESCUE_TIME, error);
    return;
  }
  ui::SetWaitCursor(false);
  // Doubled before it is split into minutes and seconds, so that the carry comes out right: 100
  // seconds give 01 and 40, the doubled 200 give 03 and 20, not 02 and 80.
  const uint64_t doubled = 2 * seconds;
  low = TwoDigits(seconds / 60);
  high = TwoDigits(doubled / 60);
  std::string unit;
  if (!LoadResourceString(kMinuteUnit, unit)) {
    ShowResourceLoadError(kMinuteUnit);
    // The texts keep what has been put together so far: here the bare minutes, further down the
    // minutes with their unit and the seconds without one.
    return;
  }
  low += unit + " " + TwoDigits(seconds % 60);
  high += unit + " " + TwoDigits(doubled % 60);
  if (!LoadResourceString(kSecondUnit, unit)) {
    ShowResourceLoadError(kSecondUnit);
    return;
  }
  low += unit;
  high += unit;
}

void CVeskaroDlg::LoadSettings() {
  ::LoadSettings(*this);
  // The controller and the results page hold copies of these flags, so a later change to the
  // members here does not reach them by itself.
  m_controller.setOperatorMode(m_bOperatorMode ? 1 : 0);
  m_page5.m_bThumbnails = m_bMenuDisplay ? 1 : 0;
  m_page5.m_bOperatorMode = m_bOperatorMode ? 1 : 0;
}

void CVeskaroDlg::SaveSettings() {
  // The check box is read from page 7's control, so settings have to be saved before DestroyPages.
  const ClosingState closing{IsPreviewMenuChecked(), IsReportViewMenuChecked(),
                             m_page7.IsDlgButtonChecked(CWizardPage7::kOpenFolderCheck) == ui::BST_CHECKED};
  ::SaveSettings(*this, closing);
}

void CVeskaroDlg::WriteErrorLog(int part, const QzException& error) {
  ui::SetWaitCursor(true);
  // Gathers what the log needs besides the error: the caption, the drive and its size, the mode
  // and the library versions.
  const ErrorLogContext context{m_strCaption, m_chDrive, m_strDriveSize, m_bOperatorMode,
                                GetDllVersionList(m_controller)};
  ErrorLog().Write(context, part, error);
  ui::SetWaitCursor(false);
}

// There is no exception object to describe here, so an empty one is made and the part number alone
// tells where it happened.
void CVeskaroDlg::WriteUnknownErrorLog() { WriteErrorLog(ERRPART_SCAN_UNKNOWN, QzIOException(0, nullptr, 0)); }
