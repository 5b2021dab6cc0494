// The folder browser: the toolkit's own dialog, modal over its owner, opening in the folder given;
// the folder chosen, or nothing when cancelled or once the quit has been posted.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>

#include "app/templates/DialogTemplates.h"
#include "app/ui/Dialog.h"
#include "app/ui/FolderBrowser.h"
#include "app/ui/MessageLoop.h"
#include "app/ui/QtAccess.h"
#include "tests/app/support/ModalScript.h"
#include "tests/support/TempDir.h"

namespace {

// Null when no modal window is open or when the open one is not a file dialog.
QFileDialog* OpenBrowser() { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }

class FolderBrowser : public testing::Test {
 protected:
  void SetUp() override {
    // A posted quit outlasts the run it ended, so one left by an earlier test would keep the
    // browser here from opening.
    ui::ClearPostedQuit();
    ASSERT_TRUE(owner.Create(nullptr));
  }
  void TearDown() override {
    // A run cut short by the watchdog returns like a cancelled one; this check tells the two
    // apart.
    EXPECT_FALSE(watchdog.Fired());
    ui::ClearPostedQuit();
  }
  ui::Dialog owner{kMainTemplate};
  testsupport::TempDir folders;
  ModalWatchdog watchdog;
};

TEST_F(FolderBrowser, AnswersTheFolderChosenFromTheFolderItOpensIn) {
  const std::string start = folders.file("Pictures");
  const std::string chosen = folders.file("Pictures/2024");
  // Both folders must exist before the browser opens in one and is sent to the other.
  std::filesystem::create_directories(chosen);
  bool ownedAndFoldersOnly = false;
  std::string opened;
  WhileModal({[&] {
    QFileDialog* browser = OpenBrowser();
    // A failed assertion leaves only this step, not the test; the run would then go on until the
    // watchdog ends it.
    ASSERT_TRUE(browser);
    ownedAndFoldersOnly = browser->parentWidget() == ui::DialogWidgetOf(owner) &&
                          browser->fileMode() == QFileDialog::Directory &&
                          browser->testOption(QFileDialog::ShowDirsOnly) &&
                          browser->testOption(QFileDialog::DontUseNativeDialog);
    opened = browser->directory().absolutePath().toStdString();
    browser->setDirectory(QString::fromStdString(chosen));
    // accept() is protected in QFileDialog but public in QDialog, and being virtual it still runs
    // the file dialog's version.
    static_cast<QDialog*>(browser)->accept();
  }});
  EXPECT_EQ(ui::BrowseForFolder(&owner, "Folder to save into:", start), chosen);
  EXPECT_TRUE(ownedAndFoldersOnly);
  EXPECT_EQ(opened, start);
}

TEST_F(FolderBrowser, ACancelOrAQuitAnswersNothing) {
  WhileModal({[] { OpenBrowser()->reject(); }});
  EXPECT_EQ(ui::BrowseForFolder(&owner, "Folder to save into:", folders.path().string()), "");
  // Here the run is ended by the quit and not by the dialog, and the answer must still be empty.
  WhileModal({[] { ui::PostQuitMessage(0); }});
  EXPECT_EQ(ui::BrowseForFolder(&owner, "Folder to save into:", folders.path().string()), "");
  // The quit is still pending and no script is waiting, so this call has to return by itself.
  EXPECT_EQ(ui::BrowseForFolder(&owner, "Folder to save into:", folders.path().string()), "");  // not shown
  EXPECT_FALSE(OpenBrowser());
}

}  // namespace
