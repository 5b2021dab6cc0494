#include "app/pages/WizardPage4.h"

#include "app/templates/DialogTemplates.h"

CWizardPage4::CWizardPage4(ui::Dialog* parent)
    : CBaseDialog(IDD_PAGE4, parent), m_status(0xFFFFFF, ui::GetSysColor(ui::COLOR_BTNFACE)) {}

bool CWizardPage4::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  return true;
}

void CWizardPage4::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Control(dx, 1244, m_status);
  ui::DDX_Control(dx, 1245, m_progress);
  ui::DDX_Control(dx, 1246, m_anim);
}

void CWizardPage4::StartProgress(const std::string&) { m_progress.SetPos(0); }

void CWizardPage4::UpdateFoundCount(int) {}

void CWizardPage4::UpdateElapsedTime(bool) {}

void CWizardPage4::StopProgress() { m_anim.Stop(); }
