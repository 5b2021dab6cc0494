#pragma once
// The attention dialog shown at start-up until the user turns it off: what to do and not to do
// with a card whose files are to be rescued.
#include "app/base/BaseDialog.h"
#include "app/base/ColorControl.h"

class CMessageOpening : public CBaseDialog {
 public:
  static constexpr int kDontShowCheck = 1314;
  static constexpr int kOkButton = 1315;

  CMessageOpening();

  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(int id) override;
  bool OnHelpInfo() override;
  void DestroyWindow() override;

  // The texts of the resource library; false when one of the body's strings is missing.
  bool SetDialogTexts();
  void OnBnClickedOk();

  CColorEdit m_edit1311;
  CColorEdit m_edit1313;
  CColorEdit m_edit1312;
  int m_bDontShow = 0;  // the box was ticked when OK was pressed
};
