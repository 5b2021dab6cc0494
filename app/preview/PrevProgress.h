#pragma once
// The small modal window that shows the progress of one file restored on the controller's worker
// for a preview (dialog template 139): it polls the controller until the restore has ended and
// then closes itself; the user cannot close it. A failure of the restore ends it at once and is
// kept for the caller.
#include <exception>

#include "app/base/BaseDialog.h"
#include "app/ui/Controls.h"
#include "controller/TandrelControllerInterface.h"

class CPrevProgress : public CBaseDialog {
 public:
  static constexpr int kProgressBar = 1316;
  static constexpr int kPollTimer = 1;
  static constexpr int kPollDelayMilliseconds = 500;
  static constexpr int kPollIntervalMilliseconds = 80;
  static constexpr int kCloseDelayMilliseconds = 500;

  CPrevProgress(TandrelControllerInterface& controller, ui::Dialog* owner);

  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool PreTranslateMessage(const ui::KeyMessage& message) override;
  void OnTimer(int id) override;
  void OnClose() override;
  void PollRestoreProgress();

  // The controller's failure that ended the window, to be raised again by the caller; null when
  // the restore ended well.
  std::exception_ptr m_error;
  ui::ProgressBar m_progress;

 private:
  TandrelControllerInterface& m_controller;
};
