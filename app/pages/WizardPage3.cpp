/*
 * Fills the summary of the chosen drive and keeps two ready-made estimate texts, of which one is
 * shown at a time. SetSummary stores both texts in the members, and ShowEstimate picks one by the
 * state of the skip box. A click on the box comes in through OnCommand and runs ShowEstimate
 * again, so the estimate changes without anything being calculated anew.
 */
#include "app/pages/WizardPage3.h"

#include "app/base/ResourceText.h"
#include "app/pages/FormatByteSize.h"
#include "app/templates/DialogTemplates.h"

namespace {

enum : int {
  IDC_HEADING = 1220,
  IDC_DRIVE_LABEL = 1221,
  IDC_CAPACITY_LABEL = 1222,
  IDC_ESTIMATE_LABEL = 1223,
  IDC_DRIVE = 1227,
  IDC_CAPACITY = 1228,
  IDC_ESTIMATE = 1229,
  IDC_NOTE = 1230,  // the summary is 1220 to 1230
  IDC_AVCHD_EXPLANATION = 1231,
  IDC_SKIP_AVCHD = CWizardPage3::kSkipAvchdCheck,
  IDC_MOVIE_GROUP = 1367,
};

constexpr ResourceTextEntry kTexts[] = {
    {IDC_HEADING, 10142}, {IDC_DRIVE_LABEL, 10145}, {IDC_CAPACITY_LABEL, 10144}, {IDC_ESTIMATE_LABEL, 10146},
    {IDC_NOTE, 10143},    {IDC_AVCHD_EXPLANATION, 10233}, {IDC_SKIP_AVCHD, 10234}, {IDC_MOVIE_GROUP, 10239},
};

}  // namespace

CWizardPage3::CWizardPage3(ui::Dialog* parent) : CBaseDialog(IDD_PAGE3, parent) {}

bool CWizardPage3::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  // A missing text leaves the template's and does not stop the page.
  for (const ResourceTextEntry& text : kTexts) SetDlgItemTextFromResource(text.control, this, unsigned(text.string));
  // The loop runs over the whole id range, so it also takes in 1224 to 1226, which have no name
  // above. A control added to the summary must have an id inside this range to get the font and to
  // follow ShowSummary.
  for (int id = IDC_HEADING; id <= IDC_NOTE; ++id) m_fontCache.SetBoldFont(this, id, m_nFontSize);
  for (int id : {IDC_AVCHD_EXPLANATION, IDC_SKIP_AVCHD, IDC_MOVIE_GROUP}) m_fontCache.SetBoldFont(this, id, m_nFontSize);
  // Starts with the salvage not skipped, so the first SetSummary shows the estimateClear text.
  CheckDlgButton(IDC_SKIP_AVCHD, ui::BST_UNCHECKED);
  return true;
}

bool CWizardPage3::OnCommand(int id) {
  // Only the skip box is handled here; any other id goes on to the base class.
  if (id != IDC_SKIP_AVCHD) return CBaseDialog::OnCommand(id);
  OnBnClickedSkipAvchd();
  return true;
}

bool CWizardPage3::PreTranslateMessage(const ui::KeyMessage& message) {
  return message.key == ui::VK_ESCAPE || CBaseDialog::PreTranslateMessage(message);
}

std::string CWizardPage3::SetSummary(char letter, uint64_t capacity, const std::string& estimateChecked,
                                     const std::string& estimateClear) {
  SetDlgItemText(IDC_DRIVE, std::string(1, letter));
  const std::string size = FormatByteSize(capacity);
  SetDlgItemText(IDC_CAPACITY, size);
  m_strEstimateChecked = estimateChecked;
  m_strEstimateClear = estimateClear;
  // Both members must be set before this call, since ShowEstimate reads them and not the
  // arguments. It goes by the box as it stands now, so a tick made before a new summary still
  // counts.
  ShowEstimate();
  return size;
}

void CWizardPage3::ShowSummary(bool show) {
  for (int id = IDC_HEADING; id <= IDC_NOTE; ++id) ShowItem(id, show);
}

void CWizardPage3::OnBnClickedSkipAvchd() { ShowEstimate(); }

void CWizardPage3::ShowEstimate() {
  const bool skipped = IsDlgButtonChecked(IDC_SKIP_AVCHD) == ui::BST_CHECKED;
  SetDlgItemText(IDC_ESTIMATE, skipped ? m_strEstimateChecked : m_strEstimateClear);
}
