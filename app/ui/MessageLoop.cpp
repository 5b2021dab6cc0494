/*
 * Keeps the one posted quit of the process and runs Qt's event processing in turns for code that
 * polls. Both waiting functions look at the quit before they dispatch and answer from it
 * afterwards.
 */
#include "app/ui/MessageLoop.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/ui/ModalLoop.h"
#include "app/ui/QtAccess.h"

namespace ui {

namespace {

constexpr int kPumpSliceMilliseconds = 100;

struct QuitState {
  bool posted = false;
  int exitCode = 0;
};

QuitState& Quit() {
  static QuitState state;
  return state;
}

}  // namespace

void PostQuitMessage(int exitCode) {
  // The first quit wins: posting 1 and then 2 leaves the exit code at 1. The flag is set before
  // the loops end, so a run started meanwhile returns at once.
  if (!Quit().posted) Quit() = {true, exitCode};
  detail::ModalLoop::EndAll();
}

bool IsQuitPosted() { return Quit().posted; }

int GetQuitExitCode() { return Quit().exitCode; }

bool PumpWaitingMessages() {
  if (IsQuitPosted()) return false;
  QCoreApplication::processEvents(QEventLoop::AllEvents, kPumpSliceMilliseconds);
  return !IsQuitPosted();
}

bool WaitDispatchingMessages(int milliseconds) {
  bool woken = false;
  QTimer wake;  // ends the wait for messages on time
  wake.setSingleShot(true);
  // Qt's default coarse timers may be several percent off.
  wake.setTimerType(Qt::PreciseTimer);
  QObject::connect(&wake, &QTimer::timeout, [&woken] { woken = true; });
  wake.start(milliseconds);
  while (!woken && !IsQuitPosted()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  return !IsQuitPosted();
}

void ClearPostedQuit() { Quit() = {}; }

}  // namespace ui
