#pragma once
// Step 3: the chosen drive, its capacity and the expected duration, with the choice to skip the
// AVCHD movie salvage.
#include <cstdint>
#include <string>

#include "app/base/BaseDialog.h"

class CWizardPage3 : public CBaseDialog {
 public:
  static constexpr int kSkipAvchdCheck = 1364;

  explicit CWizardPage3(ui::Dialog* parent = nullptr);

  bool OnInitDialog() override;
  bool OnCommand(int id) override;
  // Escape is consumed: it never reaches the wizard.
  bool PreTranslateMessage(const ui::KeyMessage& message) override;

  // Fills the summary; answers the capacity text, which the main dialog keeps as the drive's size.
  // The estimate shown is estimateChecked while the movie salvage is skipped, else estimateClear.
  std::string SetSummary(char letter, uint64_t capacity, const std::string& estimateChecked,
                         const std::string& estimateClear);
  // Shows or hides the summary (the movie option stays as it is).
  void ShowSummary(bool show);
  void OnBnClickedSkipAvchd();

  std::string m_strEstimateChecked;
  std::string m_strEstimateClear;

 private:
  void ShowEstimate();
};
