/*
 * Runs the steps as a chain of single-shot timers on Qt's event loop. Start queues the first Poll,
 * which tries the current step and queues the next Poll until the steps run out or a fatal failure
 * is seen. TryStep photographs the window, moves on to the next step and queues the act for a
 * later turn. The timers share ownership of the State, so it can outlive the UserScript that made
 * it.
 */
#include "tests/app/endtoend/UserScript.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include "app/ui/MessageLoop.h"
#include "tests/app/support/Screenshots.h"

namespace endtoend {

namespace {

constexpr int kPollMilliseconds = 50;
constexpr int kFailedExitCode = 98;

}  // namespace

struct UserScript::State {
  std::vector<UserStep> steps;
  size_t next = 0;
  // True from the photograph until the act begins, not until it returns; meanwhile Poll tries no
  // step.
  bool acting = false;
  std::vector<std::string> skipped;
  std::vector<std::string> unphotographed;

  void Poll(const std::shared_ptr<State>& self) {
    if (next >= steps.size()) return;
    if (::testing::Test::HasFatalFailure()) {
      ui::PostQuitMessage(kFailedExitCode);  // a step that failed: the program ends, the test reports
      return;
    }
    if (!acting) TryStep(self);
    if (next < steps.size()) QTimer::singleShot(kPollMilliseconds, [self] { self->Poll(self); });
  }

  void TryStep(const std::shared_ptr<State>& self) {
    UserStep& step = steps[next];
    QWidget* window = step.ready();
    // With next at 4 and step 5 ready first, 4 is recorded as skipped and 5 is tried in the same
    // poll. The last step has no successor and is never passed over.
    if (!window && step.transient && next + 1 < steps.size() && steps[next + 1].ready()) {
      skipped.push_back(step.name);
      ++next;
      return TryStep(self);
    }
    if (!window) return;
    if (!window->grab().save(QString::fromStdString(ScreenshotPath(step.name)), "PNG"))
      unphotographed.push_back(step.name);
    ++next;
    acting = true;
    QTimer::singleShot(0, [self, act = step.act] {
      self->acting = false;  // an act that runs a loop lets the next step wait inside it
      if (act) act();
    });
  }
};

UserScript::UserScript(std::vector<UserStep> steps) : m_state(std::make_shared<State>()) {
  m_state->steps = std::move(steps);
}

// A Poll still queued finds next at the end and returns without queuing another.
UserScript::~UserScript() { m_state->next = m_state->steps.size(); }

void UserScript::Start() {
  QTimer::singleShot(0, [state = m_state] { state->Poll(state); });
}

// next reaches the end before the last act has begun, so acting has to be checked as well.
bool UserScript::Finished() const { return m_state->next >= m_state->steps.size() && !m_state->acting; }

std::string UserScript::Waiting() const {
  return m_state->next < m_state->steps.size() ? m_state->steps[m_state->next].name : std::string();
}

std::vector<std::string> UserScript::Skipped() const { return m_state->skipped; }

std::vector<std::string> UserScript::Unphotographed() const { return m_state->unphotographed; }

QWidget* ShownWindow(const std::function<bool(QWidget*)>& accept) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // windowHandle() is null until the native window exists, so it is tested before isExposed().
    if (!window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed()) continue;
    if (accept(window)) return window;
  }
  return nullptr;
}

}  // namespace endtoend
