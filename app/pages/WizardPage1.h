#pragma once
// Step 1, the welcome page: what the program does and how to go on.
#include "app/base/BaseDialog.h"
#include "app/base/ColorControl.h"

class CWizardPage1 : public CBaseDialog {
 public:
  explicit CWizardPage1(ui::Dialog* parent = nullptr);

  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  // Escape is consumed: it never reaches the wizard.
  bool PreTranslateMessage(const ui::KeyMessage& message) override;

  CColorStatic m_title;
};
