#include "app/pages/WizardPage6.h"

#include "app/templates/DialogTemplates.h"

CWizardPage6::CWizardPage6(ui::Dialog* parent)
    : CBaseDialog(IDD_PAGE6, parent), m_status(0xFFFFFF, ui::GetSysColor(ui::COLOR_BTNFACE)) {}

bool CWizardPage6::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  return true;
}

void CWizardPage6::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Text(dx, 1275, m_strFolder);
  ui::DDX_Text(dx, 1276, m_strName);
  ui::DDX_Control(dx, 1274, m_status);
  ui::DDX_Control(dx, 1278, m_progress);
}

bool CWizardPage6::OnCommand(int id) {
  if (id != kBrowseButton) return CBaseDialog::OnCommand(id);
  OnBnClickedBrowse();
  return true;
}

void CWizardPage6::SetDestination(const std::string& folder, const std::string& name) {
  m_strFolder = folder;
  m_strName = name;
  UpdateData(false);
}

std::string CWizardPage6::GetDestinationFolder() {
  UpdateData(true);
  return m_strFolder;
}

std::string CWizardPage6::GetFolderName() {
  UpdateData(true);
  return m_strName;
}

void CWizardPage6::OnBnClickedBrowse() {}

void CWizardPage6::StartRestoreProgress(int) { m_progress.SetPos(0); }

void CWizardPage6::UpdateRestoreProgress(int, int percent) { m_progress.SetPos(percent); }
