#pragma once
// The About box of menu item 1002: the program's version, the line of the DirectX version (which
// has no value here), the versions of the libraries and plug-ins as the controller lists them, and
// the program's legal notice.
#include <string>

#include "app/base/BaseDialog.h"

class CVeskaroDlg;

class CAboutDlg : public CBaseDialog {
 public:
  static constexpr int kVersionLines = 1320;
  static constexpr int kLibraryLines = 1321;
  static constexpr int kLegalNotice = 1322;
  static constexpr int kOkButton = 1325;

  // The main dialog owns the box; its controller lists the versions and its log takes a failure.
  explicit CAboutDlg(CVeskaroDlg& mainDialog);

  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(int id) override;
  bool PreTranslateMessage(const ui::KeyMessage& message) override;
  bool OnHelpInfo() override;
  void DestroyWindow() override;

  bool SetDialogTexts();
  void SetVersionText();
  void SetDllVersionList();

  std::string m_strDirectX;
  int m_bOperatorMode = 0;
  std::string m_strDllList;

 private:
  CVeskaroDlg& m_mainDialog;
};
