// Keys as each dialog handles them: the key hook of the dialog with the focus first, then of its
// parents; Escape, Enter and Tab as the dialog manager handles them; F1 as a help request; message
// boxes that close on Escape only when they have an OK button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

#include "app/templates/DialogTemplates.h"
#include "app/ui/Dialog.h"
#include "app/ui/MessageBox.h"
#include "app/ui/MessageLoop.h"
#include "app/ui/QtAccess.h"
#include "tests/app/support/ModalScript.h"

namespace {

// A dialog that records the keys and commands it gets, and consumes the keys it is told to.
class KeyDialog : public ui::Dialog {
 public:
  // The log is held by reference, so a page and its parent write into the same list and the tests
  // can check the order between them.
  explicit KeyDialog(const ui::DialogTemplate& dialogTemplate, std::vector<std::string>& log, std::string name,
                     ui::Dialog* parent = nullptr)
      : ui::Dialog(dialogTemplate, parent), m_log(log), m_name(std::move(name)) {}

  bool PreTranslateMessage(const ui::KeyMessage& message) override {
    m_log.push_back(m_name + " key " + std::to_string(message.key));
    // The key is logged before this check, so a consumed key still appears in the log; what it
    // lacks is the command that would have followed.
    for (int key : consumed) {
      if (key == message.key) return true;
    }
    return ui::Dialog::PreTranslateMessage(message);
  }
  bool OnCommand(int id) override {
    m_log.push_back(m_name + " command " + std::to_string(id));
    return ui::Dialog::OnCommand(id);
  }
  bool OnHelpInfo() override {
    m_log.push_back(m_name + " help");
    return ui::Dialog::OnHelpInfo();
  }
  std::vector<int> consumed;

 private:
  std::vector<std::string>& m_log;
  std::string m_name;
};

// The watchdog starts with the fixture, so its 20 seconds cover all the modal runs of one test
// together.
class Keys : public testing::Test {
 protected:
  void SetUp() override { ui::ClearPostedQuit(); }
  void TearDown() override {
    EXPECT_FALSE(watchdog.Fired());
    ui::ClearPostedQuit();
  }
  std::vector<std::string> log;
  ModalWatchdog watchdog;
};

TEST_F(Keys, EscapeClosesAPlainDialogAsCancel) {
  KeyDialog dialog(kAttentionTemplate, log, "dialog");
  WhileModal({[] { PressKey(Qt::Key_Escape); }});
  EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
  // Key 27 is Escape and command 2 is IDCANCEL: the hook is asked first, and only then does the
  // key become a command.
  EXPECT_EQ(log, (std::vector<std::string>{"dialog key 27", "dialog command 2"}));
}

// The hook's true ends the handling of the key, so no command 2 follows it. The second step looks
// at the window and then has to close it, because nothing else would.
TEST_F(Keys, EscapeConsumedByTheKeyHookLeavesTheDialogOpen) {
  KeyDialog dialog(kAttentionTemplate, log, "dialog");
  dialog.consumed = {ui::VK_ESCAPE};
  bool openAfterEscape = false;
  WhileModal({[] { PressKey(Qt::Key_Escape); },
              [&] {
                openAfterEscape = dialog.IsWindowVisible();
                dialog.EndDialog(ui::IDOK);
              }});
  EXPECT_EQ(dialog.DoModal(), ui::IDOK);
  EXPECT_TRUE(openAfterEscape);
  EXPECT_EQ(log, (std::vector<std::string>{"dialog key 27"}));
}

// The close box is no key, so the hook is not asked, but it takes the same way out through the
// Cancel command.
TEST_F(Keys, CloseBoxAsksForCancel) {
  KeyDialog dialog(kAttentionTemplate, log, "dialog");
  WhileModal({[&] { ui::DialogWidgetOf(dialog)->close(); }});
  EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
  EXPECT_EQ(log, (std::vector<std::string>{"dialog command 2"}));
}

TEST_F(Keys, EnterPressesTheFocusedButtonElseTheDefaultButton) {
  KeyDialog dialog(kAttentionTemplate, log, "dialog");
  WhileModal({[&] { dialog.SetItemFocus(1314); },
              [] { PressKey(Qt::Key_Return); },  // on the check box: the default button, OK (1315)
              [&] { dialog.EndDialog(ui::IDOK); }});
  dialog.DoModal();
  EXPECT_EQ(log, (std::vector<std::string>{"dialog key 13", "dialog command 1315"}));

  log.clear();
  KeyDialog main(kMainTemplate, log, "main");
  WhileModal({[&] { main.SetItemFocus(1103); },
              [] { PressKey(Qt::Key_Enter); },  // on Back: Back itself
              [&] { main.EndDialog(ui::IDOK); }});
  main.DoModal();
  EXPECT_EQ(log, (std::vector<std::string>{"main key 13", "main command 1103"}));
}

// Starting on 1103, two Tabs lead to 1104 and 1105, and one step back returns to 1104.
TEST_F(Keys, TabMovesTheFocusInTemplateOrder) {
  KeyDialog main(kMainTemplate, log, "main");
  std::vector<int> focus;
  WhileModal({[&] { main.SetItemFocus(1103); },
              [&] {
                PressKey(Qt::Key_Tab);
                focus.push_back(main.GetFocusId());
                PressKey(Qt::Key_Tab);
                focus.push_back(main.GetFocusId());
                // Qt reports Shift+Tab as a key of its own, Backtab, with the Shift modifier still
                // set.
                PressKey(Qt::Key_Backtab, Qt::ShiftModifier);
                focus.push_back(main.GetFocusId());
                main.EndDialog(ui::IDOK);
              }});
  main.DoModal();
  EXPECT_EQ(focus, (std::vector<int>{1104, 1105, 1104}));
}

TEST_F(Keys, PageSeesItsKeysBeforeItsParentAndItsEscapeCancelsTheParent) {
  KeyDialog main(kMainTemplate, log, "main");
  KeyDialog page(kPage3Template, log, "page", &main);
  WhileModal({[&] {
                // The page is created in a step because its parent gets a window only when DoModal
                // starts.
                page.Create(&main);
                page.MoveWindow(main.GetItemRect(1100));
                page.ShowWindow(true);
                page.SetItemFocus(1364);
              },
              [] { PressKey(Qt::Key_Escape); }});
  EXPECT_EQ(main.DoModal(), ui::IDCANCEL);
  // The parent's hook never sees this Escape: once the page's hook has let it pass, it goes to the
  // parent directly as the Cancel command.
  EXPECT_EQ(log, (std::vector<std::string>{"page key 27", "main command 2"}));
}

// Three keys take three paths: the page keeps Escape, the parent keeps A after the page has passed
// it on, and B is refused by both. The final IDOK shows that Escape did not cancel the wizard.
TEST_F(Keys, PageThatConsumesEscapeKeepsTheWizardOpenAndKeysItDoesNotWantReachTheParent) {
  KeyDialog main(kMainTemplate, log, "main");
  KeyDialog page(kPage3Template, log, "page", &main);
  page.consumed = {ui::VK_ESCAPE};
  // The hooks get key codes in which a letter is its capital's character code, so 'A' matches the
  // 65 in the log.
  main.consumed = {'A'};
  WhileModal({[&] {
                page.Create(&main);
                page.ShowWindow(true);
                page.SetItemFocus(1364);
              },
              [] { PressKey(Qt::Key_Escape); },
              [] { PressKey(Qt::Key_A); },
              [] { PressKey(Qt::Key_B); },  // nobody wants it: offered to each dialog once
              [&] { main.EndDialog(ui::IDOK); }});
  EXPECT_EQ(main.DoModal(), ui::IDOK);
  EXPECT_EQ(log, (std::vector<std::string>{"page key 27", "page key 65", "main key 65", "page key 66", "main key 66"}));
}

// An Alt combination and F10 alone both address the menu bar, so the log must stay empty of keys
// and commands alike.
TEST_F(Keys, KeysWithAltBelongToTheMenuNotToTheKeyHooks) {
  KeyDialog dialog(kAttentionTemplate, log, "dialog");
  WhileModal({[] { PressKey(Qt::Key_F, Qt::AltModifier); },
              [] { PressKey(Qt::Key_F10); },
              [&] { dialog.EndDialog(ui::IDOK); }});
  dialog.DoModal();
  EXPECT_TRUE(log.empty());
}

// F1 first goes through both key hooks as key 112. As neither consumes it, the help request
// follows, and the base OnHelpInfo passes it from the page to its parent.
TEST_F(Keys, F1IsAHelpRequestPassedOnToTheParent) {
  KeyDialog main(kMainTemplate, log, "main");
  KeyDialog page(kPage3Template, log, "page", &main);
  WhileModal({[&] {
                page.Create(&main);
                page.ShowWindow(true);
                page.SetItemFocus(1364);
              },
              [] { PressKey(Qt::Key_F1); },
              [&] { main.EndDialog(ui::IDOK); }});
  main.DoModal();
  EXPECT_EQ(log, (std::vector<std::string>{"page key 112", "main key 112", "page help", "main help"}));
}

QMessageBox* OpenBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

// OK is the only button, so Escape can answer nothing else and the caller needs no separate case
// for a dismissed box.
TEST_F(Keys, MessageBoxWithOkClosesOnEscapeAnsweringOk) {
  WhileModal({[] { PressKey(Qt::Key_Escape); }});
  EXPECT_EQ(ui::MessageBox(nullptr, "The folder could not be created.", "Halvomend", ui::MB_ICONERROR), ui::IDOK);
}

// Each attempt to close the box is judged in the step after it, when the loop has dealt with the
// event. Only the click on No in the last step ends the run.
TEST_F(Keys, YesNoMessageBoxIgnoresEscapeAndItsCloseBox) {
  bool openAfterEscape = false;
  bool openAfterClose = false;
  WhileModal({[] { PressKey(Qt::Key_Escape); },
              [&] {
                openAfterEscape = OpenBox() && OpenBox()->isVisible();
                OpenBox()->close();
              },
              [&] {
                openAfterClose = OpenBox() && OpenBox()->isVisible();
                OpenBox()->button(QMessageBox::No)->click();
              }});
  EXPECT_EQ(ui::MessageBox(nullptr, "Stop the rescue?", "Halvomend", ui::MB_ICONWARNING | ui::MB_YESNO), ui::IDNO);
  EXPECT_TRUE(openAfterEscape);
  EXPECT_TRUE(openAfterClose);
}

TEST_F(Keys, MessageBoxOfADialogBelongsToItsWindowAndShowsTextCaptionAndIcon) {
  KeyDialog dialog(kAttentionTemplate, log, "dialog");
  QString text, caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QWidget* owner = nullptr;
  QWidget* window = nullptr;
  int answer = 0;
  WhileModal({[&] {
    window = ui::DialogWidgetOf(dialog);
    // The outer script is stuck in this step until the message box returns, so the box needs a
    // script of its own, queued before it opens.
    WhileModal({[&] {
      QMessageBox* box = OpenBox();
      text = box->text();
      caption = box->windowTitle();
      icon = box->icon();
      // The owner and the window are compared after the run as bare addresses and are not
      // dereferenced there.
      owner = box->parentWidget();
      box->button(QMessageBox::Yes)->click();
    }});
    answer = ui::MessageBox(&dialog, "First line\r\nsecond line", "Halvomend", ui::MB_ICONINFORMATION | ui::MB_YESNO);
    dialog.EndDialog(ui::IDOK);
  }});
  dialog.DoModal();
  EXPECT_EQ(answer, ui::IDYES);
  // The box gets LF where the caller passed CR LF, the same conversion the labels of a dialog go
  // through.
  EXPECT_EQ(text, "First line\nsecond line");
  EXPECT_EQ(caption, "Halvomend");
  EXPECT_EQ(icon, QMessageBox::Information);
  EXPECT_EQ(owner, window);
}

}  // namespace
