#pragma once
// Step 4, shown while the card is analysed: an animation, the progress bar, the files found so far
// and the time elapsed. The scan loop drives it; it has no loop of its own.
#include <chrono>
#include <functional>
#include <string>

#include "app/base/BaseDialog.h"
#include "app/base/ColorControl.h"
#include "app/ui/Controls.h"

class CWizardPage4 : public CBaseDialog {
 public:
  // The elapsed time runs on a steady clock, which a change of the system time does not move.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit CWizardPage4(ui::Dialog* parent = nullptr);

  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  // Escape is consumed: it never reaches the wizard.
  bool PreTranslateMessage(const ui::KeyMessage& message) override;

  // The clock the elapsed time is measured by; steady_clock::now until set.
  void SetClock(Clock clock) { m_clock = std::move(clock); }

  // A scan has started: bar and count at 0, the clock from now, the animation playing.
  void StartProgress(const std::string& estimate);
  // The elapsed time, then the count.
  void UpdateFoundCount(int count);
  // The elapsed time since the scan started; zero when it is not running.
  void UpdateElapsedTime(bool running);
  void StopProgress();

  CColorStatic m_status;
  ui::ProgressBar m_progress;  // the scan loop sets its position
  ui::Animation m_anim;

 private:
  Clock m_clock = std::chrono::steady_clock::now;
  std::chrono::steady_clock::time_point m_tStart;  // when the current scan started
  std::string m_strMinuteUnit;
  std::string m_strSecondUnit;
  std::string m_strEstimateLabel;
  std::string m_strElapsedLabel;
  std::string m_strFoundLabel;
};
