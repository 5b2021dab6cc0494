#include "app/pages/WizardPage3.h"

#include "app/pages/FormatByteSize.h"
#include "app/templates/DialogTemplates.h"

CWizardPage3::CWizardPage3(ui::Dialog* parent) : CBaseDialog(IDD_PAGE3, parent) {}

bool CWizardPage3::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  return true;
}

bool CWizardPage3::OnCommand(int id) {
  if (id != kSkipAvchdCheck) return CBaseDialog::OnCommand(id);
  OnBnClickedSkipAvchd();
  return true;
}

std::string CWizardPage3::SetSummary(char, uint64_t capacity, const std::string& estimateChecked,
                                     const std::string& estimateClear) {
  m_strEstimateChecked = estimateChecked;
  m_strEstimateClear = estimateClear;
  return FormatByteSize(capacity);
}

void CWizardPage3::ShowSummary(bool) {}

void CWizardPage3::OnBnClickedSkipAvchd() {}
