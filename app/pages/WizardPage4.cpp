/*
 * Shows the state of a running scan as lines of text, each built from a label loaded once in
 * OnInitDialog and a current value. StartProgress takes the start time and must come before the
 * first UpdateFoundCount, which measures the elapsed time from it. StopProgress only halts the
 * animation, so the last count and time stay on the page.
 */
#include "app/pages/WizardPage4.h"

#include <cstdio>

#include "app/base/ResourceText.h"
#include "app/templates/DialogTemplates.h"
#include "app/ui/MessageLoop.h"

namespace {

enum : int {
  IDC_TITLE = 1240,
  IDC_FOUND = 1241,
  IDC_ELAPSED = 1242,
  IDC_ESTIMATE = 1243,
  IDC_STATUS = 1244,
  IDC_PROGRESS = 1245,
  IDC_ANIMATION = 1246,
};

constexpr unsigned kTitleString = 10149;
constexpr unsigned kStatusString = 10217;
constexpr int kAnimationResource = 141;
constexpr ui::COLORREF kStatusColor = 0x0000FF;  // red

// Pads to two digits but never cuts: 5 gives "05" and 125 gives "125". The longest long long has
// 20 characters with its sign, so 24 bytes hold it and the ending null.
std::string TwoDigits(long long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%02lld", value);
  return text;
}

}  // namespace

CWizardPage4::CWizardPage4(ui::Dialog* parent)
    : CBaseDialog(IDD_PAGE4, parent), m_status(0xFFFFFF, ui::GetSysColor(ui::COLOR_BTNFACE)) {}

bool CWizardPage4::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  // The labels and units are needed for each later update, so one missing text ends the program's
  // message loop instead of leaving lines without a label. This must come before UpdateElapsedTime
  // below, which already uses three of them.
  if (!LoadResourceString(10150, m_strFoundLabel) || !LoadResourceString(10151, m_strEstimateLabel) ||
      !LoadResourceString(10152, m_strElapsedLabel) || !LoadResourceString(10147, m_strMinuteUnit) ||
      !LoadResourceString(10148, m_strSecondUnit)) {
    ui::PostQuitMessage(0);
    return false;
  }
  m_status.SetTextColor(kStatusColor);
  m_fontCache.SetBoldFont(this, IDC_TITLE, m_nFontSize + 1);
  m_fontCache.SetBoldFont(this, IDC_STATUS, m_nFontSize);
  for (int id : {IDC_FOUND, IDC_ESTIMATE, IDC_ELAPSED}) m_fontCache.SetBoldFont(this, id, m_nFontSize - 1);
  m_progress.SetRange(0, 100);
  m_progress.SetPos(0);
  UpdateElapsedTime(false);
  m_anim.Open(kAnimationResource);
  ShowItem(IDC_ESTIMATE, false);
  return true;
}

void CWizardPage4::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Control(dx, IDC_STATUS, m_status);
  ui::DDX_Control(dx, IDC_PROGRESS, m_progress);
  ui::DDX_Control(dx, IDC_ANIMATION, m_anim);
}

bool CWizardPage4::PreTranslateMessage(const ui::KeyMessage& message) {
  return message.key == ui::VK_ESCAPE || CBaseDialog::PreTranslateMessage(message);
}

void CWizardPage4::StartProgress(const std::string& estimate) {
  m_progress.SetPos(0);
  SetDlgItemText(IDC_FOUND, m_strFoundLabel + " : 0");
  // All later elapsed times count from here; a second scan starts again from zero because this
  // value is replaced.
  m_tStart = m_clock();
  m_anim.Play();
  SetDlgItemText(IDC_ESTIMATE, m_strEstimateLabel + " : " + estimate);  // stays hidden
  SetDlgItemTextFromResource(IDC_TITLE, this, kTitleString);
  SetDlgItemTextFromResource(IDC_STATUS, this, kStatusString);
}

void CWizardPage4::UpdateFoundCount(int count) {
  UpdateElapsedTime(true);
  SetDlgItemText(IDC_FOUND, m_strFoundLabel + " : " + std::to_string(count));
  UpdateData(false);
}

// Whole minutes without hours: 62 minutes stay 62.
void CWizardPage4::UpdateElapsedTime(bool running) {
  long long seconds = 0;
  // The cast drops the part of a second. For 125.9 seconds it gives 125, shown as 125 / 60 = "02"
  // minutes and 125 % 60 = "05" seconds. When not running, m_tStart is not read, so the call in
  // OnInitDialog works before any scan has started.
  if (running) seconds = std::chrono::duration_cast<std::chrono::seconds>(m_clock() - m_tStart).count();
  SetDlgItemText(IDC_ELAPSED, m_strElapsedLabel + " : " + TwoDigits(seconds / 60) + m_strMinuteUnit + " " +
                                  TwoDigits(seconds % 60) + m_strSecondUnit);
}

void CWizardPage4::StopProgress() { m_anim.Stop(); }
