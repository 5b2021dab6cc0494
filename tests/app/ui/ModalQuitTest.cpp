// The posted quit: it ends the program from a dialog's initialisation, also from inside a nested
// modal run, and every modal run after it ends at once; the message pump stops with it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include "app/templates/DialogTemplates.h"
#include "app/ui/Dialog.h"
#include "app/ui/MessageBox.h"
#include "app/ui/MessageLoop.h"
#include "app/ui/QtAccess.h"
#include "tests/app/support/ModalScript.h"

namespace {

class ModalQuit : public testing::Test {
 protected:
  void SetUp() override { ui::ClearPostedQuit(); }
  void TearDown() override { ui::ClearPostedQuit(); }
};

// A dialog that counts its initialisations and showings, and may post the quit while initialising.
class CountingDialog : public ui::Dialog {
 public:
  explicit CountingDialog(bool quitInInit, ui::Dialog* parent = nullptr)
      : ui::Dialog(kAttentionTemplate, parent), m_bQuitInInit(quitInInit) {}
  bool OnInitDialog() override {
    ui::Dialog::OnInitDialog();
    ++inits;
    if (m_bQuitInInit) ui::PostQuitMessage(3);
    return true;
  }
  void OnShowWindow(bool show) override { shown += show; }
  int inits = 0;
  int shown = 0;

 private:
  bool m_bQuitInInit;
};

TEST_F(ModalQuit, PostedFromInitialisationEndsTheRunBeforeTheDialogIsShown) {
  CountingDialog dialog(true);
  EXPECT_EQ(dialog.DoModal(), -1);
  EXPECT_EQ(dialog.inits, 1);
  EXPECT_EQ(dialog.shown, 0);
  EXPECT_FALSE(dialog.HasWindow());
  EXPECT_TRUE(ui::IsQuitPosted());
  EXPECT_EQ(ui::GetQuitExitCode(), 3);
}

TEST_F(ModalQuit, IsStickyEveryLaterModalRunEndsAtOnce) {
  ui::PostQuitMessage(0);
  CountingDialog later(false);
  EXPECT_EQ(later.DoModal(), -1);
  EXPECT_EQ(later.inits, 1);  // the dialog is still initialised, as a modal run begins
  EXPECT_EQ(later.shown, 0);
  EXPECT_EQ(ui::MessageBox(nullptr, "never shown", "Halvomend", ui::MB_OK), 0);
  ui::PostQuitMessage(5);  // a second quit changes nothing
  EXPECT_EQ(ui::GetQuitExitCode(), 0);
}

TEST_F(ModalQuit, PostedInsideANestedModalRunEndsTheOuterRunToo) {
  ModalWatchdog watchdog;
  CountingDialog outer(false);
  CountingDialog inner(true, &outer);
  int innerResult = 0;
  bool outerStillRunning = false;
  WhileModal({[&] {
    outerStillRunning = outer.IsWindowVisible();
    innerResult = inner.DoModal();
  }});
  EXPECT_EQ(outer.DoModal(), -1);
  EXPECT_FALSE(watchdog.Fired());
  EXPECT_TRUE(outerStillRunning);
  EXPECT_EQ(innerResult, -1);
  EXPECT_EQ(inner.shown, 0);
  EXPECT_EQ(outer.shown, 1);
  EXPECT_FALSE(outer.HasWindow());
}

TEST_F(ModalQuit, PostedWhileAMessageBoxIsOpenClosesItAndItsDialog) {
  ModalWatchdog watchdog;
  CountingDialog dialog(false);
  int answer = -1;
  WhileModal({[&] { answer = ui::MessageBox(&dialog, "question", "Halvomend", ui::MB_YESNO); },
              });
  QTimer::singleShot(50, [] { ui::PostQuitMessage(0); });
  EXPECT_EQ(dialog.DoModal(), -1);
  EXPECT_FALSE(watchdog.Fired());
  EXPECT_EQ(answer, 0);
}

TEST_F(ModalQuit, EndDialogInInitialisationEndsTheRunWithItsResult) {
  class EndingDialog : public ui::Dialog {
   public:
    EndingDialog() : ui::Dialog(kAttentionTemplate) {}
    bool OnInitDialog() override {
      EndDialog(42);
      return true;
    }
  } dialog;
  EXPECT_EQ(dialog.DoModal(), 42);
}

// An object that posts itself a new event for every event it gets: the queue never runs dry.
class Flood : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    ++count;
    QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    return true;
  }
  int count = 0;
};

TEST_F(ModalQuit, MessagePumpDispatchesWhatWaitsAndReturnsAlthoughTheQueueNeverEmpties) {
  int fired = 0;
  QTimer::singleShot(0, [&] { ++fired; });
  EXPECT_TRUE(ui::PumpWaitingMessages());
  EXPECT_EQ(fired, 1);

  Flood flood;
  QCoreApplication::postEvent(&flood, new QEvent(QEvent::User));
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(ui::PumpWaitingMessages());
  EXPECT_GT(flood.count, 0);
  EXPECT_LT(clock.elapsed(), 5000);
  QCoreApplication::removePostedEvents(&flood);
}

TEST_F(ModalQuit, MessagePumpDispatchesNothingOnceTheQuitIsPosted) {
  int fired = 0;
  QTimer::singleShot(0, [&] { ++fired; });
  ui::PostQuitMessage(0);
  EXPECT_FALSE(ui::PumpWaitingMessages());
  EXPECT_EQ(fired, 0);
  QCoreApplication::processEvents();  // lets the timer go before fired leaves scope
}

}  // namespace
