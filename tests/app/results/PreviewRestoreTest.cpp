// Previews of the result page through a scripted controller: the restore at once or on the worker
// with its progress window (the 5 MiB boundary), a row restored once for any number of previews,
// the temporary files the page makes and deletes, failed restores (codes 112 and 87), and where the
// separate window opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/preview/PreviewWindow.h"
#include "app/ui/QtAccess.h"
#include "platform/ErrorCodes.h"
#include "tests/app/results/ResultPageFixture.h"
#include "tests/app/results/ScriptedController.h"
#include "tests/app/support/ModalScript.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kBoundary = 0x500000;

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

class PreviewRestore : public ResultPageTest {
 protected:
  void SetUp() override {
    ResultPageTest::SetUp();
    page->SetController(&controller);
    page->SetErrorLogWriter([this](int part, const QzIOException& error) { logged.push_back({part, error.getErrorCode()}); });
  }

  // A PNG picture of its own colour, as the bytes of a found file.
  std::string PictureBytes(const std::string& colour) {
    const std::string path = outside.file(colour + ".png");
    testsupport::runOrFail("convert -size 80x60 xc:" + colour + " " + testsupport::shellQuote(path));
    return ReadFile(path);
  }

  void ListController() {
    List(controller.records);
    page->SetPreviewMode(false);
  }

  // The preview of a row, with the message box it may show answered; its text, "" for none.
  std::string Preview(int row) {
    std::string message;
    WhileModal({[&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        message = box->text().toStdString();
        box->accept();
      }
    }});
    page->m_list.SelectItem(row);
    page->ShowSelectedPreview();
    QApplication::processEvents();
    return message;
  }

  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work.path())) names.push_back(entry.path().filename().string());
    return names;
  }

  struct Logged {
    int part;
    unsigned long code;
    bool operator==(const Logged&) const = default;
  };

  testsupport::TempDir work;
  testsupport::TempDir outside;
  ScriptedController controller{work.path().string() + "/"};
  std::vector<Logged> logged;
};

TEST_F(PreviewRestore, UpTo5MiBAFileIsRestoredAtOnceAboveItOnTheWorkerWithAProgressWindow) {
  REQUIRE_TOOL("convert");
  controller.Add("SMALL.PNG", kBoundary, PictureBytes("red"));
  controller.Add("LARGE.PNG", kBoundary + 1, PictureBytes("blue"));
  ListController();

  EXPECT_EQ(Preview(0), "");
  ASSERT_EQ(controller.restores.size(), 1u);
  EXPECT_FALSE(controller.restores[0].async);
  EXPECT_EQ(fs::path(controller.restores[0].path).filename().string().rfind("TD_", 0), 0u);
  EXPECT_EQ(page->m_preview.m_nKind, FT_IMAGE);

  bool progressShown = false;
  WhileModal({[&] {
    QWidget* modal = QApplication::activeModalWidget();
    progressShown = modal && ui::DialogWidgetOf(*page) && modal != ui::DialogWidgetOf(main)->window();
  }});
  QElapsedTimer elapsed;
  elapsed.start();
  page->m_list.SelectItem(1);
  page->ShowSelectedPreview();
  ASSERT_EQ(controller.restores.size(), 2u);
  EXPECT_TRUE(controller.restores[1].async);
  EXPECT_TRUE(progressShown);
  EXPECT_EQ(controller.polls, (std::vector<unsigned long>{0, 30, 70, 100}));
  // The first poll half a second after the window opens, half a second to close after 100, and
  // half a second's wait after that.
  EXPECT_GE(elapsed.elapsed(), 1400);
  EXPECT_EQ(page->m_preview.m_nKind, FT_IMAGE);
  EXPECT_EQ(ReadFile(page->m_strPreviewFile), ReadFile(controller.restores[1].path));
  // The first row's file went when the second was shown.
  EXPECT_FALSE(fs::exists(controller.restores[0].path));
  EXPECT_EQ(WorkFiles().size(), 1u);
  EXPECT_TRUE(logged.empty());
}

TEST_F(PreviewRestore, TheSameRowIsRestoredOnceForAnyNumberOfPreviews) {
  REQUIRE_TOOL("convert");
  controller.Add("A.PNG", 100, PictureBytes("green"));
  ListController();
  Preview(0);
  Preview(0);
  page->SetViewMode(true);
  Preview(0);
  EXPECT_EQ(controller.restores.size(), 1u);
  EXPECT_TRUE(fs::exists(page->m_strPreviewFile));
  EXPECT_EQ(page->m_preview.m_nKind, FT_IMAGE);
  // A change of mode forgets the file (and deletes it): the next preview restores it again.
  page->SetPreviewMode(true);
  EXPECT_TRUE(WorkFiles().empty());
  Preview(0);
  EXPECT_EQ(controller.restores.size(), 2u);
}

TEST_F(PreviewRestore, AFullDiskShowsItsMessageAndLeavesNoFileAndNoStaleRow) {
  REQUIRE_TOOL("convert");
  controller.Add("GOOD.PNG", 100, PictureBytes("red"));
  const unsigned failing = controller.Add("FULL.PNG", 100, PictureBytes("blue"));
  controller.FailRestore(failing, ERROR_DISK_FULL);
  ListController();
  Preview(0);
  const std::string goodFile = page->m_strPreviewFile;

  EXPECT_EQ(Preview(1).rfind("The preview could not be made", 0), 0u);
  EXPECT_EQ(logged, (std::vector<Logged>{{1200, ERROR_DISK_FULL}}));
  EXPECT_TRUE(WorkFiles().empty()) << "the TD_ file of the failed restore, or the previous row's file, is left";
  EXPECT_FALSE(fs::exists(goodFile));
  EXPECT_EQ(page->m_strPreviewFile, "");
  EXPECT_EQ(page->m_nPreviewRow, -1);
  EXPECT_EQ(page->m_preview.m_nKind, FT_NONE);

  // The failed row is restored again, never shown with another row's file.
  Preview(1);
  EXPECT_EQ(controller.restores.size(), 3u);
  EXPECT_EQ(page->m_strPreviewFile, "");
}

TEST_F(PreviewRestore, AFailureOnTheWorkerEndsTheProgressWindowAndIsOnlyLogged) {
  REQUIRE_TOOL("convert");
  const unsigned failing = controller.Add("HUGE.PNG", kBoundary * 2, PictureBytes("red"));
  controller.FailRestore(failing, ERROR_INVALID_PARAMETER);
  ListController();
  EXPECT_EQ(Preview(0), "");
  EXPECT_EQ(logged, (std::vector<Logged>{{1200, ERROR_INVALID_PARAMETER}}));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(WorkFiles().empty());
  EXPECT_EQ(page->m_strPreviewFile, "");
}

TEST_F(PreviewRestore, AMovieKeepsItsNameInAFileMadeAnewNeverThroughALink) {
  controller.Add("MVI_0001.AVI", 16, "not really a movie");
  ListController();
  const std::string name = work.file("MVI_0001.AVI");
  const std::string target = outside.file("victim");
  { std::ofstream(target) << "keep me"; }
  fs::create_symlink(target, name);

  Preview(0);
  ASSERT_EQ(controller.restores.size(), 1u);
  EXPECT_EQ(controller.restores[0].path, name);
  EXPECT_EQ(ReadFile(target), "keep me");
  // The movie cannot be played: its icon is shown, and the file stays the control's.
  EXPECT_EQ(page->m_preview.m_nKind, FT_ICON);
  EXPECT_FALSE(fs::is_symlink(name));
  EXPECT_EQ(ReadFile(name), "not really a movie");
  page->ClearPreview();
  EXPECT_FALSE(fs::exists(name));
}

TEST_F(PreviewRestore, WithoutThumbnailsThereIsNoPreview) {
  page->m_bThumbnails = 0;
  controller.Add("A.TXT", 5, "hello");
  ListController();
  Preview(0);
  EXPECT_TRUE(controller.restores.empty());
}

TEST_F(PreviewRestore, InOperatorModeHidingThePreviewForgetsItsFile) {
  controller.Add("A.TXT", 5, "hello");
  ListController();
  page->m_bOperatorMode = 1;
  Preview(0);
  page->HidePreview();
  Preview(0);
  EXPECT_EQ(controller.restores.size(), 2u);
}

TEST_F(PreviewRestore, TheDockedPaneIsAChildOfTheMainWindowBesideTheList) {
  controller.Add("A.TXT", 5, "hello");
  ListController();
  Preview(0);
  QWidget* pane = ui::DialogWidgetOf(page->m_preview);
  ASSERT_NE(pane, nullptr);
  EXPECT_FALSE(pane->isWindow());
  EXPECT_TRUE(pane->isVisible());
  EXPECT_EQ(pane->size(), QSize(196, 191));
  const ui::Rect list = page->GetItemRect(CWizardPage5::kList);
  const QPoint listRight = ui::ItemWidgetOf(*page, CWizardPage5::kList)->mapTo(ui::ClientWidgetOf(main), QPoint(list.Width(), 0));
  EXPECT_GT(pane->x(), listRight.x());
  EXPECT_LE(pane->geometry().right(), ui::ClientWidgetOf(main)->width());
  // Its keys stay its own: Escape does not close the wizard, F1 asks the main window for help.
  pane->setFocus();
  QTest::keyClick(pane, Qt::Key_Escape);
  EXPECT_TRUE(main.IsWindowVisible());
  QTest::keyClick(pane, Qt::Key_F1);
  EXPECT_EQ(main.helpRequests, 1);
}

TEST_F(PreviewRestore, TheSeparateWindowIsAToolWindowOfItsOwnBesideTheMainWindow) {
  controller.Add("A.TXT", 5, "hello");
  List(controller.records);
  page->SetPreviewMode(true);
  EXPECT_FALSE(page->IsItemVisible(CWizardPage5::kPreviewButton));
  EXPECT_EQ(page->GetItemRect(CWizardPage5::kList).Width(), 588);
  Preview(0);
  QWidget* window = ui::DialogWidgetOf(page->m_preview);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isWindow());
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::Tool));
  page->SetPreviewMode(false);
  EXPECT_EQ(page->GetItemRect(CWizardPage5::kList).Width(), 388);
  EXPECT_TRUE(page->IsItemVisible(CWizardPage5::kPreviewButton));
}

TEST(SeparatePreviewPlacement, BesideTheMainWindowWithinTheWorkArea) {
  const ui::Rect area{0, 0, 1280, 1000};
  const struct {
    ui::Rect main;
    ui::Point expected;
  } cases[] = {
      {{100, 50, 884, 600}, {884, 50}},      // at the right edge and the top
      {{600, 50, 1384, 600}, {1084, 50}},    // beyond the screen's right edge: W - 196
      {{300, 50, 1100, 600}, {909, 50}},     // ends less than 196 before the edge: 191 left of it
      {{100, -40, 884, 600}, {884, 0}},      // above the screen
      {{100, 900, 884, 1400}, {884, 709}},   // near the bottom: 191 above its top
      {{100, 100, 884, 600}, {884, 100}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CPreviewWindow::BesideMainWindow(c.main, area), c.expected) << c.main.left << "," << c.main.top;
  }
}

}  // namespace
