#include "app/pages/WizardPage7.h"

#include "app/templates/DialogTemplates.h"

CWizardPage7::CWizardPage7(ui::Dialog* parent) : CBaseDialog(IDD_PAGE7, parent) {}

bool CWizardPage7::OnCommand(int id) {
  if (id != 1366) return CBaseDialog::OnCommand(id);
  OnBnClickedHelp();
  return true;
}

void CWizardPage7::ShowResult(const FinishInfo& info) { CheckDlgButton(kOpenFolderCheck, info.bDispFolder ? 1 : 0); }

void CWizardPage7::OnBnClickedHelp() {}
