#include "app/pages/WizardPage1.h"

#include "app/templates/DialogTemplates.h"

CWizardPage1::CWizardPage1(ui::Dialog* parent)
    : CBaseDialog(IDD_PAGE1, parent), m_title(0xFFFFFF, ui::GetSysColor(ui::COLOR_BTNFACE)) {}

bool CWizardPage1::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  return true;
}

void CWizardPage1::DoDataExchange(ui::DataExchange& dx) { ui::DDX_Control(dx, 1201, m_title); }
