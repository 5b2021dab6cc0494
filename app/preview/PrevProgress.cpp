/*
 * Runs a polling loop inside a modal dialog. OnInitDialog only starts a timer, so the window is up
 * before PollRestoreProgress begins from OnTimer. The loop then pumps messages itself between
 * polls, and the dialog ends with IDOK, or with IDCANCEL and m_error set.
 */
#include "app/preview/PrevProgress.h"

#include <chrono>
#include <thread>

#include "app/templates/DialogTemplates.h"
#include "app/ui/MessageLoop.h"
#include "common/QzException.h"

namespace {

void Sleep(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

}  // namespace

CPrevProgress::CPrevProgress(TandrelControllerInterface& controller, ui::Dialog* owner)
    : CBaseDialog(IDD_RESTORE_PROGRESS, owner), m_controller(controller) {}

void CPrevProgress::DoDataExchange(ui::DataExchange& dx) { ui::DDX_Control(dx, kProgressBar, m_progress); }

bool CPrevProgress::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  m_progress.SetRange(0, 100);
  m_progress.SetPos(0);
  SetTimer(kPollTimer, kPollDelayMilliseconds);
  return true;
}

void CPrevProgress::OnTimer(int id) {
  if (id != kPollTimer) return;
  // Makes the timer fire once. The poll pumps messages, so a timer left running could enter
  // PollRestoreProgress a second time from inside itself.
  KillTimer(kPollTimer);
  PollRestoreProgress();
}

// Polls until 100 with the windows kept live in between; a failure of the worker ends the window.
void CPrevProgress::PollRestoreProgress() {
  unsigned long progress = 0;
  try {
    do {
      if (!ui::PumpWaitingMessages()) break;
      progress = m_controller.getRestoreFileProgress();
      m_progress.SetPos(int(progress));
      UpdateData(false);
      Sleep(kPollIntervalMilliseconds);
    } while (progress < 100);
  } catch (const QzIOException&) {
    // Keeps the exception with its real type, so the caller can rethrow it after the dialog has
    // gone; it does not pass through the message loop.
    m_error = std::current_exception();
    m_progress.SetPos(0);
    EndDialog(ui::IDCANCEL);
    return;
  }
  m_progress.SetPos(int(progress));
  UpdateData(false);
  Sleep(kCloseDelayMilliseconds);
  EndDialog(ui::IDOK);
}

// Enter and Escape cannot close it.
bool CPrevProgress::PreTranslateMessage(const ui::KeyMessage& message) {
  if (message.key == ui::VK_RETURN || message.key == ui::VK_ESCAPE) return true;
  return CBaseDialog::PreTranslateMessage(message);
}

void CPrevProgress::OnClose() {}
