// Menus built from texts: the menu bar on a dialog, check and radio marks that only the handlers
// change, grayed items, and the pop-up menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <vector>

#include "app/templates/DialogTemplates.h"
#include "app/ui/Dialog.h"
#include "app/ui/Menu.h"
#include "app/ui/QtAccess.h"
#include "tests/app/support/ModalScript.h"

namespace {

// Records the command ids in order and reports each as handled, without touching any menu mark.
class CommandDialog : public ui::Dialog {
 public:
  CommandDialog() : ui::Dialog(kMainTemplate) {}
  bool OnCommand(int id) override {
    commands.push_back(id);
    return true;
  }
  std::vector<int> commands;
};

// The bar of the main dialog: File (1000), View (1003, separator 16, 1004, 1005), Help (1001, 1002).
std::unique_ptr<ui::Menu> WizardMenu() {
  auto bar = ui::Menu::CreateMenuBar();
  ui::Menu& file = bar->AppendPopup("&File");
  ui::Menu& view = bar->AppendPopup("&View");
  ui::Menu& help = bar->AppendPopup("&Help");
  file.AppendItem(1000, "E&xit");
  view.AppendItem(1003, "&Preview in a separate window");
  // The separator has an id of its own, so HasItem(16) finds it like an item.
  view.AppendSeparator(16);
  view.AppendItem(1004, "&Large icons");
  view.AppendItem(1005, "&Details");
  help.AppendItem(1001, "&Help");
  help.AppendItem(1002, "&About Halvomend");
  // Treats 1004 to 1005 as one radio group and marks 1004, the state the tests start from.
  bar->CheckMenuRadioItem(1004, 1005, 1004);
  return bar;
}

// Looks one level deep, in the pop-ups of the bar, and compares the full text including the
// ampersand. It needs a menu set on the dialog, and returns null when no text matches.
QAction* ActionOf(const ui::Dialog& dialog, const QString& text) {
  for (QAction* action : ui::DialogWidgetOf(dialog)->findChild<QMenuBar*>()->actions()) {
    for (QAction* item : action->menu()->actions()) {
      if (item->text() == text) return item;
    }
  }
  return nullptr;
}

TEST(Menu, BarOnADialogKeepsItsClientAreaAndShowsThePopupsInOrder) {
  CommandDialog dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  const int heightBefore = ui::DialogWidgetOf(dialog)->height();
  dialog.SetMenu(WizardMenu());
  ASSERT_NE(dialog.GetMenu(), nullptr);
  EXPECT_EQ(dialog.GetClientRect(), (ui::Rect{0, 0, 784, 480}));
  QMenuBar* bar = ui::DialogWidgetOf(dialog)->findChild<QMenuBar*>();
  ASSERT_NE(bar, nullptr);
  // The window grows by exactly the height of the bar, which is how the client area stays 784 by
  // 480.
  EXPECT_EQ(ui::DialogWidgetOf(dialog)->height(), heightBefore + bar->sizeHint().height());
  QStringList titles;
  for (QAction* popup : bar->actions()) titles << popup->text();
  EXPECT_EQ(titles, (QStringList{"&File", "&View", "&Help"}));
}

TEST(Menu, ChoosingAnItemIsACommandForTheDialogAndLeavesTheMarksToTheHandler) {
  CommandDialog dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.SetMenu(WizardMenu());
  ui::Menu& menu = *dialog.GetMenu();

  ActionOf(dialog, "&Preview in a separate window")->trigger();
  ActionOf(dialog, "&Details")->trigger();
  EXPECT_EQ(dialog.commands, (std::vector<int>{1003, 1005}));
  // A checkable QAction toggles itself when triggered, so the menu and the Qt action are both
  // checked to still show the old marks.
  EXPECT_FALSE(menu.IsChecked(1003));
  EXPECT_FALSE(ActionOf(dialog, "&Preview in a separate window")->isChecked());
  EXPECT_TRUE(menu.IsChecked(1004));
  EXPECT_FALSE(menu.IsChecked(1005));
  EXPECT_TRUE(ActionOf(dialog, "&Large icons")->isChecked());

  menu.CheckMenuItem(1003, true);
  // Marking 1005 within the range also clears 1004, as a radio group has one mark.
  menu.CheckMenuRadioItem(1004, 1005, 1005);
  EXPECT_TRUE(menu.IsChecked(1003));
  EXPECT_FALSE(menu.IsChecked(1004));
  EXPECT_TRUE(menu.IsChecked(1005));
  EXPECT_TRUE(ActionOf(dialog, "&Details")->isChecked());
  EXPECT_FALSE(ActionOf(dialog, "&Large icons")->isChecked());
}

TEST(Menu, GrayedItemsCannotBeChosen) {
  CommandDialog dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  dialog.SetMenu(WizardMenu());
  ui::Menu& menu = *dialog.GetMenu();
  for (int id = 1000; id <= 1005; ++id) menu.EnableMenuItem(id, false);
  EXPECT_FALSE(menu.IsEnabled(1002));
  // Qt ignores trigger() on a disabled action, so no command arrives.
  ActionOf(dialog, "E&xit")->trigger();
  EXPECT_TRUE(dialog.commands.empty());
  // The same action works again once enabled, which shows that graying alone had held the command
  // back.
  menu.EnableMenuItem(1000, true);
  EXPECT_TRUE(menu.IsEnabled(1000));
  ActionOf(dialog, "E&xit")->trigger();
  EXPECT_EQ(dialog.commands, (std::vector<int>{1000}));

  EXPECT_FALSE(menu.HasItem(1006));
  menu.CheckMenuItem(1006, true);  // no such item: nothing happens
  EXPECT_FALSE(menu.IsChecked(1006));
  // The separator counts as an item here, unlike the unknown id 1006.
  EXPECT_TRUE(menu.HasItem(16));
}

TEST(Menu, PopupMenuSendsTheChosenItemToItsOwner) {
  // Guards against a menu that never closes; the test ends by checking that it did not have to
  // step in.
  ModalWatchdog watchdog;
  CommandDialog dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  auto popup = ui::Menu::CreatePopupMenu();
  popup->AppendItem(1006, "&Rename");
  // Set up before TrackPopupMenu, because that call returns only after the menu has closed, and
  // the keys must arrive while it is open.
  WhileModal({[] {
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_NE(menu, nullptr);
    // Down highlights the first item, as none is active when the menu opens; Return then chooses
    // it.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
  }});
  // The chosen id comes back as the result and also reaches the owner through OnCommand, once.
  EXPECT_EQ(popup->TrackPopupMenu(dialog, dialog.ClientToScreen({20, 20})), 1006);
  EXPECT_EQ(dialog.commands, (std::vector<int>{1006}));
  EXPECT_FALSE(watchdog.Fired());
}

}  // namespace
