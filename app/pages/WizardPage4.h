#pragma once
// Step 4, shown while the card is analysed: an animation, the progress bar, the files found so far
// and the time elapsed. The scan loop drives it; it has no loop of its own.
#include <string>

#include "app/base/BaseDialog.h"
#include "app/base/ColorControl.h"
#include "app/ui/Controls.h"

class CWizardPage4 : public CBaseDialog {
 public:
  explicit CWizardPage4(ui::Dialog* parent = nullptr);

  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;

  void StartProgress(const std::string& estimate);
  void UpdateFoundCount(int count);
  void UpdateElapsedTime(bool running);
  void StopProgress();

  CColorStatic m_status;
  ui::ProgressBar m_progress;  // the scan loop sets its position
  ui::Animation m_anim;
};
