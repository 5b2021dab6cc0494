#pragma once
// Steps a test takes while a dialog or message box runs modally: each runs from the event loop of
// the run, one after another, the first as soon as the run has begun.
#include <functional>
#include <initializer_list>
#include <memory>

#include <QWidget>

// Starts the steps; the test then begins the modal run.
void WhileModal(std::initializer_list<std::function<void()>> steps);

// The window that has the keyboard focus, or the topmost modal window when none has.
QWidget* KeyTarget();

// A key press and release for the focused widget of the active modal window.
void PressKey(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Ends every modal run with a posted quit when a test's run has not ended within seconds; the test
// then fails instead of hanging.
class ModalWatchdog {
 public:
  explicit ModalWatchdog(int seconds = 20);
  ~ModalWatchdog();
  bool Fired() const;

 private:
  struct Data;
  std::unique_ptr<Data> m_data;
};
