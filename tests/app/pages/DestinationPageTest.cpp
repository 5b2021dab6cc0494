// The destination page: the folder and name it shows and hands back, the folder browser, the
// progress of a save, and its keys.
#include <gtest/gtest.h>

#include <QFileDialog>

#include "app/pages/WizardPage6.h"
#include "tests/app/pages/PageFixture.h"
#include "tests/app/support/ModalScript.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kBrowse = CWizardPage6::kBrowseButton;
constexpr int kCount = 1273;
constexpr int kStatus = 1274;
constexpr int kFolder = 1275;
constexpr int kName = 1276;
constexpr int kProgress = 1278;

class DestinationPage : public PageFixture<CWizardPage6> {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    m_page.SetDestination("/home/anna/Pictures", "Halvomend");
  }

  // The folder browser the page has open.
  static QFileDialog* Browser() { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }

  ModalWatchdog m_watchdog;
};

TEST_F(DestinationPage, ShowsTheDestinationWithoutTheProgress) {
  EXPECT_EQ(m_page.GetDlgItemText(kFolder), "/home/anna/Pictures");
  EXPECT_EQ(m_page.GetDlgItemText(kName), "Halvomend");
  for (int id : {kCount, kStatus, kProgress}) EXPECT_FALSE(m_page.IsItemVisible(id)) << id;
  EXPECT_TRUE(m_page.IsItemEnabled(kBrowse));
  EXPECT_EQ(m_page.GetDlgItemText(kBrowse), "Browse...");
  EXPECT_EQ(ui::ItemWidgetOf(m_page, kBrowse)->font().weight(), QFont::Bold);
}

TEST_F(DestinationPage, HandsBackTheFolderWholeWithoutItsTrailingSeparator) {
  const std::string deep = "/media/anna/" + std::string(300, 'x');
  const std::pair<std::string, std::string> folders[] = {
      {"/home/anna/Pictures/", "/home/anna/Pictures"},
      {"/home/anna/Pictures//", "/home/anna/Pictures"},
      {"/", "/"},
      {deep + "/", deep},  // never cut: the main dialog refuses it as too long
      {"", ""},
  };
  for (const auto& [shown, handed] : folders) {
    m_page.SetDestination(shown, "Halvomend/");
    EXPECT_EQ(m_page.GetDestinationFolder(), handed) << shown;
    EXPECT_EQ(m_page.GetFolderName(), "Halvomend");
  }
}

TEST_F(DestinationPage, ANameTypedSurvivesAPushOfTheMembers) {
  QTest::keyClicks(ui::ItemWidgetOf(m_page, kName), " 2024");
  m_page.UpdateData(false);  // as the main dialog's Tab does
  EXPECT_EQ(m_page.GetFolderName(), "Halvomend 2024");
  EXPECT_EQ(m_page.m_strName, "Halvomend 2024");
}

TEST_F(DestinationPage, TheBrowserChangesTheFolderAndItsCancelKeepsIt) {
  testsupport::TempDir chosen;
  std::string title;
  std::string opened;
  WhileModal({[&] {
    QFileDialog* browser = Browser();
    ASSERT_TRUE(browser);
    title = browser->windowTitle().toStdString();
    opened = browser->directory().absolutePath().toStdString();
    browser->setDirectory(QString::fromStdString(chosen.path().string()));
    static_cast<QDialog*>(browser)->accept();  // as its Choose button does
  }});
  QTest::mouseClick(ui::ItemWidgetOf(m_page, kBrowse), Qt::LeftButton);
  EXPECT_EQ(title, "Folder to save into:");
  EXPECT_EQ(opened, "/");  // the folder shown does not exist here
  EXPECT_EQ(m_page.GetDestinationFolder(), chosen.path().string());

  m_page.SetItemFocus(kBrowse);
  WhileModal({[&] { Browser()->reject(); }});
  Press(Qt::Key_Return);  // Enter on the button opens the browser too
  EXPECT_EQ(m_page.GetDestinationFolder(), chosen.path().string());
  EXPECT_FALSE(m_watchdog.Fired());
}

TEST_F(DestinationPage, TheCountLineChangesOnlyWithTheCount) {
  m_page.StartRestoreProgress(12);
  for (int id : {kCount, kStatus, kProgress}) EXPECT_TRUE(m_page.IsItemVisible(id)) << id;
  EXPECT_FALSE(m_page.IsItemEnabled(kBrowse));
  EXPECT_EQ(m_page.GetDlgItemText(kCount), "");
  EXPECT_EQ(m_page.GetDlgItemText(kStatus), "Please do not remove the card while this runs.");

  m_page.UpdateRestoreProgress(1, 8);
  EXPECT_EQ(m_page.GetDlgItemText(kCount), "Files saved : 1 / 12");
  m_page.SetDlgItemText(kCount, "untouched");
  m_page.UpdateRestoreProgress(1, 9);  // the same count: only the bar moves
  EXPECT_EQ(m_page.GetDlgItemText(kCount), "untouched");
  EXPECT_EQ(m_page.m_progress.GetPos(), 9);
  m_page.UpdateRestoreProgress(2, 17);
  EXPECT_EQ(m_page.GetDlgItemText(kCount), "Files saved : 2 / 12");
  EXPECT_EQ(m_page.m_progress.GetPos(), 17);

  // A count of 0 after the start writes nothing: it is the count the start wrote.
  m_page.StartRestoreProgress(3);
  m_page.UpdateRestoreProgress(0, 0);
  EXPECT_EQ(m_page.GetDlgItemText(kCount), "");

  m_page.SetDestination("/home/anna/Pictures", "Halvomend");  // the step entered again
  for (int id : {kCount, kStatus, kProgress}) EXPECT_FALSE(m_page.IsItemVisible(id)) << id;
  EXPECT_TRUE(m_page.IsItemEnabled(kBrowse));
}

TEST_F(DestinationPage, KeysInTheFields) {
  m_frame.EnableItem(1103, true);
  m_page.SetItemFocus(kName);
  Press(Qt::Key_Return);  // nothing happens
  Press(Qt::Key_Escape);
  EXPECT_TRUE(m_frame.m_commands.empty());
  EXPECT_EQ(m_page.GetFocusId(), kName);
  Press(Qt::Key_Tab);  // to the wizard's Back
  EXPECT_EQ(m_frame.GetFocusId(), 1103);
}

}  // namespace
