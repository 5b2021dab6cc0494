// Renaming a row in place: the rules a new name must meet, and the editor as the user drives it
// with F2 or the menu item, Enter and Escape, in both views.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QTest>

#include "app/ui/QtAccess.h"
#include "tests/app/results/ResultPageFixture.h"
#include "tests/app/results/ScriptedController.h"
#include "tests/app/support/ModalScript.h"

namespace {

TEST(NewNames, MeetTheRulesOfFileNames) {
  const struct {
    std::string text;
    bool accept;
    unsigned message;
  } cases[] = {
      {"", false, 0},  // editing cancelled
      {"beach.jpg", true, 0},
      {"a:b.jpg", false, 10222},
      {"x\"y", false, 10222},
      {"dir/name.jpg", false, 10222},
      {std::string(123, 'n') + ".jpg", true, 0},     // 127 bytes
      {std::string(124, 'n') + ".jpg", false, 10229},  // 128 bytes
      {std::string(200, 'n'), false, 10229},
      {"\xE6\xB5\xB7.jpg", true, 0},
      {"bad\xFF.jpg", false, 10228},
  };
  for (const auto& c : cases) {
    const CWizardPage5::NameVerdict verdict = CWizardPage5::JudgeNewName(c.text);
    EXPECT_EQ(verdict.accept, c.accept) << c.text;
    EXPECT_EQ(verdict.message, c.message) << c.text;
  }
}

class Renaming : public ResultPageTest {
 protected:
  void SetUp() override {
    ResultPageTest::SetUp();
    List({MakeRecord("IMG_0001.JPG", 100), MakeRecord("IMG_0002.JPG", 200)});
    page->m_list.SelectItem(1);
    QWidget* window = ui::DialogWidgetOf(main);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    page->m_list.SetFocus();
  }

  QLineEdit* Editor() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }

  // Starts editing row 1 with F2 and types text into the editor.
  QLineEdit* EditWithF2() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    QLineEdit* editor = Editor();
    EXPECT_NE(editor, nullptr) << "F2 opened no editor";
    EXPECT_TRUE(page->m_list.IsEditingLabel());
    return editor;
  }

  // Ends editing with Enter; answers the text of the message box it showed, "" for none.
  std::string Commit(QLineEdit* editor) {
    std::string message;
    WhileModal({[&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        message = box->text().toStdString();
        box->accept();
      }
    }});
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    return message;
  }
};

TEST_F(Renaming, TheCharactersANameCannotHoldAreNotTyped) {
  QLineEdit* editor = EditWithF2();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "IMG_0002.JPG");
  editor->selectAll();
  QTest::keyClicks(editor, "my:beach*?.jpg");
  EXPECT_EQ(editor->text(), "mybeach.jpg");
  EXPECT_EQ(Commit(editor), "");
  EXPECT_FALSE(page->m_list.IsEditingLabel());
  EXPECT_EQ(page->GetItemName(1), "mybeach.jpg");
  // Only the name changes: the tip, the item and the other row stay.
  EXPECT_EQ(page->m_list.GetCellTipText(1, 0), page->m_list.GetItemText(1, 1));
  EXPECT_EQ(page->m_items[1].nSize, 200u);
  EXPECT_EQ(page->GetItemName(0), "IMG_0001.JPG");
}

TEST_F(Renaming, ATooLongNameIsKeptAfterItsMessage) {
  QLineEdit* editor = EditWithF2();
  ASSERT_NE(editor, nullptr);
  editor->setText(QString::fromStdString(std::string(124, 'n') + ".jpg"));
  EXPECT_EQ(Commit(editor).rfind("The name is too long", 0), 0u);
  EXPECT_EQ(page->GetItemName(1), "IMG_0002.JPG");
}

// What the editor cannot let through (its filter drops the nine characters, and its text is always
// whole characters) is still refused by the page with its message.
TEST_F(Renaming, ThePageRefusesForbiddenAndBrokenNamesWithTheirMessages) {
  const struct {
    std::string text;
    std::string message;  // the beginning of the stand-in text
  } cases[] = {
      {"a:b.jpg", "A name cannot contain"},
      {"bad\xFF.jpg", "The name contains characters"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string shown;
    WhileModal({[&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown = box->text().toStdString();
        box->accept();
      }
    }});
    EXPECT_FALSE(page->OnLvnEndlabeleditResultList(1, c.text)) << c.text;
    EXPECT_EQ(shown.substr(0, c.message.size()), c.message) << c.text;
    QApplication::processEvents();
  }
}

TEST_F(Renaming, A127ByteNameIsTaken) {
  QLineEdit* editor = EditWithF2();
  ASSERT_NE(editor, nullptr);
  const std::string name = std::string(123, 'n') + ".jpg";
  editor->setText(QString::fromStdString(name));
  EXPECT_EQ(Commit(editor), "");
  EXPECT_EQ(page->GetItemName(1), name);
}

TEST_F(Renaming, EscapeKeepsTheOldNameAndLeavesTheWizardOpen) {
  QLineEdit* editor = EditWithF2();
  ASSERT_NE(editor, nullptr);
  editor->setText("other.jpg");
  QTest::keyClick(editor, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(page->m_list.IsEditingLabel());
  EXPECT_EQ(page->GetItemName(1), "IMG_0002.JPG");
  EXPECT_TRUE(main.IsWindowVisible());
  // Escape on the list itself does nothing either.
  page->m_list.SetFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_TRUE(main.IsWindowVisible());
}

TEST_F(Renaming, TheMenuItemRenamesTheSelectedRowInTheReportViewToo) {
  page->SetViewMode(true);
  page->m_list.SetFocus();
  EXPECT_TRUE(page->OnCommand(CWizardPage5::kRenameCommand));
  QLineEdit* editor = Editor();
  ASSERT_NE(editor, nullptr);
  editor->setText("report.jpg");
  EXPECT_EQ(Commit(editor), "");
  EXPECT_EQ(page->GetItemName(1), "report.jpg");
}

TEST_F(Renaming, ARightClickOnATileOffersTheRenameItem) {
  auto* tiles = ui::ItemWidgetOf(*page, CWizardPage5::kList)->findChild<QListView*>();
  const QRect cell = tiles->visualRect(tiles->model()->index(1, 0));
  const QPoint picture = tiles->viewport()->mapTo(ui::ItemWidgetOf(*page, CWizardPage5::kList),
                                                  QPoint(cell.center().x() + 8, cell.top() + 25));
  bool offered = false;
  WhileModal({[&] {
    QWidget* menu = QApplication::activePopupWidget();
    offered = menu != nullptr;
    if (!menu) return;
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
  }});
  page->OnNMRClickResultList({picture.x(), picture.y()});
  EXPECT_TRUE(offered);
  EXPECT_TRUE(page->m_list.IsEditingLabel());
  auto* editor = ui::ItemWidgetOf(*page, CWizardPage5::kList)->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->text(), "IMG_0002.JPG");
  page->m_list.EndEditLabel(false);

  // Far from any row no menu opens.
  offered = false;
  page->OnNMRClickResultList({5, tiles->viewport()->height() - 3});
  EXPECT_FALSE(offered);
}

TEST_F(Renaming, NothingIsEditedWithoutASelectedRow) {
  page->m_list.SelectItem(-1);
  page->OnMenuRename();
  EXPECT_FALSE(page->m_list.IsEditingLabel());
}

}  // namespace
