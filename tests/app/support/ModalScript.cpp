/*
 * Drives a modal run from inside its own event loop. WhileModal queues the first step before the
 * caller starts the run, and RunFrom queues each further step through a zero timer. ModalWatchdog
 * posts a quit if its own timer runs out first.
 */
#include "tests/app/support/ModalScript.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

#include "app/ui/MessageLoop.h"

namespace {

void RunFrom(std::shared_ptr<std::vector<std::function<void()>>> steps, size_t next) {
  if (next >= steps->size()) return;
  QTimer::singleShot(0, [steps, next] {
    (*steps)[next]();
    // Queued only after the step has returned, so a step that opens a nested modal run holds back
    // the rest of its script until that run ends.
    RunFrom(steps, next + 1);
  });
}

}  // namespace

void WhileModal(std::initializer_list<std::function<void()>> steps) {
  RunFrom(std::make_shared<std::vector<std::function<void()>>>(steps), 0);
}

QWidget* KeyTarget() {
  QWidget* window = QApplication::activeModalWidget();
  if (!window) window = QApplication::activeWindow();
  if (!window) return QApplication::focusWidget();
  QWidget* focus = window->focusWidget();
  return focus ? focus : window;
}

void PressKey(int qtKey, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(KeyTarget(), Qt::Key(qtKey), modifiers);
}

struct ModalWatchdog::Data {
  QTimer timer;
  bool fired = false;
};

ModalWatchdog::ModalWatchdog(int seconds) : m_data(std::make_unique<Data>()) {
  m_data->timer.setSingleShot(true);
  QObject::connect(&m_data->timer, &QTimer::timeout, [data = m_data.get()] {
    data->fired = true;
    ui::PostQuitMessage(99);
  });
  m_data->timer.start(seconds * 1000);
}

ModalWatchdog::~ModalWatchdog() = default;

bool ModalWatchdog::Fired() const { return m_data->fired; }
