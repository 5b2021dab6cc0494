#pragma once
// Step 7, the end of every run: the outcome, the choice to open the saved folder when the wizard
// closes, and a note with help on the special folders of movies and multi-picture files.
#include "app/base/BaseDialog.h"
#include "app/pages/FinishInfo.h"

class CWizardPage7 : public CBaseDialog {
 public:
  static constexpr int kOpenFolderCheck = 1281;

  explicit CWizardPage7(ui::Dialog* parent = nullptr);

  bool OnCommand(int id) override;
  bool PreTranslateMessage(const ui::KeyMessage& message) override;

  // Shows the outcome of the run and closes the card, which nothing reads any more.
  void ShowResult(const FinishInfo& info);
  // The help on the special folders (context 1000).
  void OnBnClickedHelp();
};
