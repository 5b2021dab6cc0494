// The controls of a dialog by id: texts, check marks, showing, enabling, focus, moving, colours,
// progress bars and animations, timers and data exchange; and the guard around the handlers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

#include "app/templates/DialogTemplates.h"
#include "app/ui/Application.h"
#include "app/ui/Controls.h"
#include "app/ui/Dialog.h"
#include "app/ui/QtAccess.h"
#include "app/ui/WaitCursor.h"

namespace {

using ui::Rect;

// The layer keeps the text as it was set, with CR LF, while the label underneath gets plain LF.
// Reading back must therefore give the original and not the label's version.
TEST(Controls, TextsKeepTheirLineBreaksAndUnknownIdsAreRefused) {
  ui::Dialog dialog(kAttentionTemplate);
  ASSERT_TRUE(dialog.Create(nullptr));
  EXPECT_TRUE(dialog.SetDlgItemText(1312, "First.\r\n\r\nSecond."));
  EXPECT_EQ(dialog.GetDlgItemText(1312), "First.\r\n\r\nSecond.");
  EXPECT_EQ(qobject_cast<QLabel*>(ui::ItemWidgetOf(dialog, 1312))->text(), "First.\n\nSecond.");
  EXPECT_TRUE(dialog.SetDlgItemText(1314, "Do not show this message again"));
  EXPECT_EQ(dialog.GetDlgItemText(1314), "Do not show this message again");
  EXPECT_TRUE(dialog.SetDlgItemText(1311, "Ünïcödé ＭＳ"));
  // Accented and full-width letters take several bytes each in UTF-8, so this fails if the text
  // passes through a narrower encoding on its way to the widget and back.
  EXPECT_EQ(dialog.GetDlgItemText(1311), "Ünïcödé ＭＳ");
  EXPECT_FALSE(dialog.SetDlgItemText(4242, "x"));
  EXPECT_EQ(dialog.GetDlgItemText(4242), "");
}

TEST(Controls, CheckShowEnableFocusAndMove) {
  ui::Dialog dialog(kAttentionTemplate);
  ASSERT_TRUE(dialog.Create(nullptr));
  EXPECT_EQ(dialog.IsDlgButtonChecked(1314), ui::BST_UNCHECKED);
  dialog.CheckDlgButton(1314, ui::BST_CHECKED);
  EXPECT_EQ(dialog.IsDlgButtonChecked(1314), ui::BST_CHECKED);
  EXPECT_EQ(dialog.IsDlgButtonChecked(1315), ui::BST_UNCHECKED);  // a push button has no check

  dialog.ShowItem(1313, false);
  EXPECT_FALSE(dialog.IsItemVisible(1313));
  dialog.ShowItem(1313, true);
  EXPECT_TRUE(dialog.IsItemVisible(1313));
  dialog.EnableItem(1315, false);
  EXPECT_FALSE(dialog.IsItemEnabled(1315));

  // The window is shown before the focus is set, because a widget in a hidden window does not hold
  // the keyboard focus.
  dialog.ShowWindow(true);
  dialog.SetItemFocus(1314);
  EXPECT_EQ(dialog.GetFocusId(), 1314);

  dialog.MoveItem(1315, {10, 20, 110, 50});
  // A Rect holds left, top, right and bottom, so the button is now 100 wide and 30 high.
  EXPECT_EQ(dialog.GetItemRect(1315), (Rect{10, 20, 110, 50}));
}

TEST(Controls, ColorsAreColorrefsWithRedInTheLowByte) {
  ui::Dialog dialog(kAttentionTemplate);
  ASSERT_TRUE(dialog.Create(nullptr));
  // 0x0000FF has 255 in its low byte, which is pure red; a reading as RRGGBB would give blue and
  // fail the check below.
  EXPECT_TRUE(dialog.SetItemColors(1313, 0x0000FF, ui::RGB(255, 255, 255)));
  const QPalette palette = ui::ItemWidgetOf(dialog, 1313)->palette();
  EXPECT_EQ(palette.color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_EQ(palette.color(QPalette::Window), QColor(255, 255, 255));
  EXPECT_EQ(ui::ToQColor(0xFF0000), QColor(0, 0, 255));
  // Red 0x12 goes into the low byte, green 0x34 into the middle and blue 0x56 into the high one,
  // which makes 0x563412.
  EXPECT_EQ(ui::ToColorRef(QColor(0x12, 0x34, 0x56)), 0x563412u);
  EXPECT_EQ(ui::GetSysColor(ui::COLOR_BTNFACE), ui::ToColorRef(QApplication::palette().color(QPalette::Window)));
  EXPECT_FALSE(dialog.SetItemColors(4242, 0, 0));
}

// The progress page's controls, bound in the data exchange.
class ProgressDialog : public ui::Dialog {
 public:
  // The two control members are attached to their widgets by the exchange, whereas the text member
  // is copied: into the control when the dialog is created, and back on UpdateData(true).
  ProgressDialog() : ui::Dialog(kPage4Template) {}
  void DoDataExchange(ui::DataExchange& dx) override {
    ui::DDX_Control(dx, 1245, progress);
    ui::DDX_Control(dx, 1246, animation);
    ui::DDX_Text(dx, 1241, found);
  }
  ui::ProgressBar progress;
  ui::Animation animation;
  std::string found = "Files found : 0";
};

TEST(Controls, ProgressBarAndAnimationAreBoundByTheDataExchange) {
  ui::Dialog main(kMainTemplate);
  ASSERT_TRUE(main.Create(nullptr));
  ProgressDialog page;
  // The member exists before the page has a window, and is bound only once Create has run the data
  // exchange.
  EXPECT_FALSE(page.progress.HasWindow());
  ASSERT_TRUE(page.Create(&main));
  ASSERT_TRUE(page.progress.HasWindow());
  // Nothing has set this text on the control; it is the initial value of the member, carried over
  // by the exchange during Create.
  EXPECT_EQ(page.GetDlgItemText(1241), "Files found : 0");

  page.progress.SetPos(89);
  EXPECT_EQ(page.progress.GetPos(), 89);
  // The bar works with its default range here, so 150 is cut to the upper end, 100.
  page.progress.SetPos(150);
  EXPECT_EQ(page.progress.GetPos(), 100);

  EXPECT_FALSE(page.animation.Open(999));
  ASSERT_TRUE(page.animation.Open(141));
  EXPECT_TRUE(page.animation.Play());
  EXPECT_TRUE(page.animation.IsPlaying());
  // A count above one shows that the label plays a real sequence and not a single still picture.
  EXPECT_GT(qobject_cast<QLabel*>(ui::ItemWidgetOf(page, 1246))->movie()->frameCount(), 1);
  EXPECT_TRUE(page.animation.Stop());
  EXPECT_FALSE(page.animation.IsPlaying());

  page.SetDlgItemText(1241, "Files found : 12");
  // True means from the controls to the members, so the text just set on the control lands in
  // found.
  page.UpdateData(true);
  EXPECT_EQ(page.found, "Files found : 12");
}

class PreviewDialog : public ui::Dialog {
 public:
  PreviewDialog() : ui::Dialog(kPreviewTemplate) {}
  void DoDataExchange(ui::DataExchange& dx) override { ui::DDX_Control(dx, 1353, slider); }
  ui::Slider slider;
};

TEST(Controls, SliderKeepsItsPositionWithinItsRange) {
  PreviewDialog dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  // The upper end is not the usual 100, so the 125 expected for 400 can only come from the range
  // set here.
  dialog.slider.SetRange(0, 125, false);
  dialog.slider.SetPos(61);
  EXPECT_EQ(dialog.slider.GetPos(), 61);
  dialog.slider.SetPos(400);
  EXPECT_EQ(dialog.slider.GetPos(), 125);
}

// Qt keeps override cursors on a stack, so pushing one for each call would leave a cursor behind
// after the single switch-off. The last call checks that switching off twice does no harm.
TEST(Controls, WaitCursorIsAFlagNotACounter) {
  ui::SetWaitCursor(true);
  ui::SetWaitCursor(true);
  EXPECT_NE(QApplication::overrideCursor(), nullptr);
  ui::SetWaitCursor(false);
  EXPECT_FALSE(ui::IsWaitCursorOn());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  ui::SetWaitCursor(false);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

class TimerDialog : public ui::Dialog {
 public:
  TimerDialog() : ui::Dialog(kAttentionTemplate) {}
  void OnTimer(int id) override {
    ticks.push_back(id);
    // Ends the run from inside the third tick; the test then expects exactly three entries, so a
    // timer that fired only once would never get here.
    if (ticks.size() == 3) EndDialog(ui::IDOK);
  }
  bool OnInitDialog() override {
    // The timer is started here because the dialog has its window by now.
    SetTimer(1, 10);
    return true;
  }
  std::vector<int> ticks;
};

TEST(Controls, TimerRepeatsUntilKilled) {
  TimerDialog dialog;
  EXPECT_EQ(dialog.DoModal(), ui::IDOK);
  EXPECT_EQ(dialog.ticks, (std::vector<int>{1, 1, 1}));
}

// Throws one exception derived from std::exception and one plain int, so that both catch branches
// of the test's handler are taken.
class ThrowingDialog : public ui::Dialog {
 public:
  ThrowingDialog() : ui::Dialog(kAttentionTemplate) {}
  bool OnCommand(int id) override {
    if (id == 1315) throw std::runtime_error("the controller failed");
    if (id == 1314) throw 42;
    return ui::Dialog::OnCommand(id);
  }
};

TEST(Controls, ExceptionOfAHandlerStopsAtTheLayersGuard) {
  std::vector<std::string> caught;
  // The handler is shared by the whole program and this one refers to the local vector, so it has
  // to be taken out again before the test returns.
  ui::SetUnhandledExceptionHandler([&](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      caught.push_back(e.what());
    } catch (...) {
      caught.push_back("other");
    }
  });
  ThrowingDialog dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  // click() runs the handler before it returns, so the exception has to be caught inside this
  // call; one that got out would pass through Qt's own signal code.
  qobject_cast<QPushButton*>(ui::ItemWidgetOf(dialog, 1315))->click();
  qobject_cast<QAbstractButton*>(ui::ItemWidgetOf(dialog, 1314))->click();
  EXPECT_EQ(caught, (std::vector<std::string>{"the controller failed", "other"}));
  ui::SetUnhandledExceptionHandler(nullptr);
}

class SelfDestroyingDialog : public ui::Dialog {
 public:
  SelfDestroyingDialog() : ui::Dialog(kAttentionTemplate) {}
  bool OnCommand(int id) override {
    // The button whose click is being handled belongs to the window being destroyed, so the
    // widgets must outlive this call.
    if (id == 1315) DestroyWindow();
    return true;
  }
  void OnShowWindow(bool show) override { shows.push_back(show); }
  std::vector<bool> shows;
};

TEST(Controls, WindowDestroyedByItsOwnHandlerGoesOnceTheHandlerHasReturned) {
  SelfDestroyingDialog dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.ShowWindow(true);
  // A QPointer turns null when its widget is deleted, which lets the test watch the deletion
  // without touching freed memory.
  QPointer<QWidget> window = ui::DialogWidgetOf(dialog);
  qobject_cast<QPushButton*>(ui::ItemWidgetOf(dialog, 1315))->click();
  EXPECT_FALSE(dialog.HasWindow());
  // No event loop runs in this test, so the deferred deletion is carried out by hand. The dialog
  // had already let go of the window in the line before.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(dialog.shows, (std::vector<bool>{true}));  // nothing reaches the dialog after it let go
}

// Without a modal run there is nothing to end, so EndDialog only hides the window. It stays alive
// and the dialog can still be used.
TEST(Controls, EndDialogHidesAModelessDialog) {
  ui::Dialog dialog(kAttentionTemplate);
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.ShowWindow(true);
  dialog.EndDialog(ui::IDOK);
  EXPECT_FALSE(dialog.IsWindowVisible());
  EXPECT_TRUE(dialog.HasWindow());
}

}  // namespace
