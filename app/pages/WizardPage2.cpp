#include "app/pages/WizardPage2.h"

#include "app/templates/DialogTemplates.h"

CWizardPage2::CWizardPage2(ui::Dialog* parent)
    : CBaseDialog(IDD_PAGE2, parent), m_note(0xFFFFFF, ui::GetSysColor(ui::COLOR_BTNFACE)) {}

bool CWizardPage2::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  return true;
}

void CWizardPage2::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Control(dx, 1213, m_list);
  ui::DDX_Control(dx, 1212, m_note);
}

int CWizardPage2::RefreshDriveList() { return m_list.GetItemCount(); }

void CWizardPage2::OnBnClickedRefresh() { RefreshDriveList(); }

char CWizardPage2::GetSelectedDrive(uint64_t&) { return 0; }

void CWizardPage2::ReleaseDriveImages() {}
