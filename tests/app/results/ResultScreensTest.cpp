// The result page on a real display, listing what the real controller rescued from a card that
// mkfs.fat and mtools made with camera pictures, a movie, a sound and a note, some of them deleted:
// both views with thumbnails and ticks, a click on a tile's check box, a picture previewed in the
// docked pane and in the separate window, and a movie previewed while it plays. The screenshots
// land in the build's screenshots/ folder for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QTest>

#include <filesystem>

#include "app/ui/QtAccess.h"
#include "common/QzException.h"
#include "controller/TandrelController.h"
#include "tests/app/results/ResultPageFixture.h"
#include "tests/app/support/ModalScript.h"
#include "tests/app/support/Screenshots.h"
#include "tests/fatrescue/FatImage.h"
#include "tests/support/CameraFiles.h"
#include "tests/support/Command.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/TempDir.h"

namespace {

constexpr char kCardLetter = 'R';

using testsupport::runOrFail;
using testsupport::shellQuote;

// A camera's card: pictures in landscape, portrait and square, a TIFF, a movie and a sound, two
// pictures deleted since.
void MakeCard(const std::string& image, const testsupport::TempDir& files) {
  fattest::FormatOptions options;
  options.imageBytes = 64ull << 20;
  fattest::FatImage card(image, options);
  card.makeDirectory("DCIM");
  card.makeDirectory("DCIM/100CANON");
  const struct {
    const char* name;
    int width, height;
  } pictures[] = {{"IMG_0001.JPG", 1600, 1200}, {"IMG_0002.JPG", 1200, 1600}, {"IMG_0003.JPG", 1600, 1200},
                  {"IMG_0004.JPG", 1000, 1000}, {"IMG_0005.JPG", 1600, 1200}, {"IMG_0006.JPG", 1600, 900}};
  int seed = 1;
  for (const auto& picture : pictures) {
    const std::string path = files.file(picture.name);
    testsupport::makeCameraJpeg(path, picture.width, picture.height, seed++);
    card.copyFile(path, std::string("DCIM/100CANON/") + picture.name);
  }
  const std::string tiff = files.file("IMG_0007.TIF");
  testsupport::makeCameraTiff(tiff, 640, 480, 9);
  card.copyFile(tiff, "DCIM/100CANON/IMG_0007.TIF");
  const std::string movie = files.file("MVI_0008.MP4");
  runOrFail("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=640x480:rate=25 -t 8 -c:v libx264 -pix_fmt yuv420p " +
            shellQuote(movie));
  card.copyFile(movie, "DCIM/100CANON/MVI_0008.MP4");
  const std::string sound = files.file("SND_0009.WAV");
  runOrFail("ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:duration=3 " + shellQuote(sound));
  card.copyFile(sound, "DCIM/100CANON/SND_0009.WAV");
  const std::string note = files.file("NOTES.TXT");
  runOrFail("printf 'holiday 2026' > " + shellQuote(note));
  card.copyFile(note, "NOTES.TXT");
  card.remove("DCIM/100CANON/IMG_0003.JPG");
  card.remove("DCIM/100CANON/IMG_0005.JPG");
}

class ResultScreens : public ResultPageTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"mkfs.fat", "mcopy", "ffmpeg", "convert", "exiftool", "import"}) REQUIRE_TOOL(tool);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    ResultPageTest::SetUp();
    MakeCard(files.file("card.img"), files);
  }

  // The scan loop: every record listed as it arrives, a picture with a thumbnail made from a copy
  // restored into the work folder and deleted again.
  void Scan(TandrelController& controller) {
    controller.rescue(kCardLetter, 0);
    unsigned listed = 0;
    for (unsigned long progress = 0;;) {
      progress = controller.getRescueProgress();
      for (; listed < controller.getNumberOfRescueFiles(); ++listed) {
        const std::shared_ptr<ARCHIVE_FILE_INFO> record = controller.getArchiveFileInfo(listed);
        if (listed == 0) page->ClearResults();
        char copy[260] = {};
        if (GetFileTypeByExtension(record->fileName) == FT_IMAGE) {
          try {
            controller.restoreFile(listed, copy, 0);
          } catch (const QzIOException&) {
            copy[0] = '\0';
          }
        }
        page->AddResultItem(int(listed), record, copy, listed);
        if (copy[0]) std::filesystem::remove(copy);
      }
      if (progress == 100) break;
      QTest::qWait(50);
    }
    page->OnRescueFinished();
  }

  int RowNamed(const std::string& name) {
    for (int row = 0; row < page->m_list.GetItemCount(); ++row)
      if (page->GetItemName(row) == name) return row;
    return -1;
  }

  // A point on the row's check box in the icon view, in the view's viewport.
  QPoint CheckBoxOf(int row) {
    auto* tiles = ui::ItemWidgetOf(*page, CWizardPage5::kList)->findChild<QListView*>();
    const QRect cell = tiles->visualRect(tiles->model()->index(row, 0));
    QWidget* list = ui::ItemWidgetOf(*page, CWizardPage5::kList);
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
      for (int x = cell.left(); x <= cell.right(); ++x) {
        const QPoint at = tiles->viewport()->mapTo(list, QPoint(x, y));
        unsigned flags = 0;
        int subItem = 0;
        if (page->m_list.HitTest({at.x(), at.y()}, flags, subItem) == row && flags == ui::LVHT_ONITEMSTATEICON)
          return QPoint(x + 3, y + 3);
      }
    }
    return {};
  }

  void Shoot(const ui::Dialog& dialog, const std::string& name) {
    QTest::qWait(200);
    EXPECT_FALSE(SaveScreenshot(dialog, name).empty()) << name;
  }
  void ShootScreen(const std::string& name) {
    QTest::qWait(300);
    EXPECT_EQ(QProcess::execute("import", {"-window", "root", QString::fromStdString(ScreenshotPath(name))}), 0);
  }

  testsupport::TempDir files;
  testsupport::PrivateTemporaryFolder temporary;
};

TEST_F(ResultScreens, TheRescuedCardInBothViewsWithItsPreviews) {
  testsupport::ScopedDrive drive(kCardLetter, files.file("card.img"));
  TandrelController controller;
  page->SetController(&controller);
  std::vector<int> logged;
  page->SetErrorLogWriter([&](int part, const QzIOException&) { logged.push_back(part); });
  QWidget* window = ui::DialogWidgetOf(main);
  window->move(40, 40);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  window->activateWindow();

  Scan(controller);
  for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0004.JPG", "MVI_0008.MP4", "SND_0009.WAV", "NOTES.TXT"})
    EXPECT_GE(RowNamed(name), 0) << name << " is not listed";
  const int rows = page->m_list.GetItemCount();
  EXPECT_EQ(page->GetDlgItemText(CWizardPage5::kCountLine), "Files ticked : " + std::to_string(rows));
  EXPECT_GT(page->m_thumbs.GetImageCount(), 5);

  page->SetPreviewMode(false);
  page->SetViewMode(false);
  Shoot(main, "results-icon-view");

  // A click on a tile's check box clears its tick, a second one ticks it again, and the summary
  // follows each; a click on the tile selects it.
  auto* tiles = ui::ItemWidgetOf(*page, CWizardPage5::kList)->findChild<QListView*>();
  const int second = 1;
  const QPoint box = CheckBoxOf(second);
  ASSERT_FALSE(box.isNull()) << "no check box found on the tile";
  QTest::mouseClick(tiles->viewport(), Qt::LeftButton, {}, box);
  EXPECT_FALSE(page->m_list.GetCheck(second));
  EXPECT_EQ(page->GetDlgItemText(CWizardPage5::kCountLine), "Files ticked : " + std::to_string(rows - 1));
  EXPECT_TRUE(page->IsItemEnabled(CWizardPage5::kSelectAll));
  Shoot(main, "results-icon-view-one-cleared");
  QTest::mouseClick(tiles->viewport(), Qt::LeftButton, {}, box);
  EXPECT_TRUE(page->m_list.GetCheck(second));
  EXPECT_EQ(page->GetDlgItemText(CWizardPage5::kCountLine), "Files ticked : " + std::to_string(rows));
  EXPECT_FALSE(page->IsItemEnabled(CWizardPage5::kSelectAll));
  QTest::mouseClick(tiles->viewport(), Qt::LeftButton, {}, box);

  // A click on the tile selects it; the right button offers renaming, and the new name is typed.
  const int third = RowNamed("IMG_0006.JPG");
  ASSERT_GE(third, 0);
  const QRect cell = tiles->visualRect(tiles->model()->index(third, 0));
  const QPoint tile(cell.center().x() + 8, cell.top() + 25);
  QTest::mouseClick(tiles->viewport(), Qt::LeftButton, {}, tile);
  EXPECT_EQ(page->m_list.GetSelectedItem(), third);
  EXPECT_TRUE(page->m_list.GetCheck(third));
  WhileModal({[&] {
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_NE(menu, nullptr) << "no menu on the right button";
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
  }});
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, tile, tiles->viewport()->mapToGlobal(tile));
  QApplication::sendEvent(tiles->viewport(), &rightClick);
  ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }, 3000));
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  editor->selectAll();
  QTest::keyClicks(editor, "beach:sunset.jpg");
  Shoot(main, "results-renaming");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(page->GetItemName(third), "beachsunset.jpg");

  page->SetViewMode(true);
  EXPECT_FALSE(page->m_list.GetCheck(second));
  Shoot(main, "results-report-view");
  page->SetViewMode(false);

  // A picture in the docked pane.
  const int picture = RowNamed("IMG_0001.JPG");
  page->m_list.SelectItem(picture);
  page->ShowSelectedPreview();
  EXPECT_EQ(page->m_preview.m_nKind, FT_IMAGE);
  Shoot(main, "preview-docked");

  // The same picture in the separate window beside the main window.
  page->SetPreviewMode(true);
  page->m_list.SelectItem(RowNamed("IMG_0002.JPG"));
  page->ShowSelectedPreview();
  EXPECT_EQ(page->m_preview.m_nKind, FT_IMAGE);
  QWidget* separate = ui::DialogWidgetOf(page->m_preview);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(separate));
  EXPECT_EQ(separate->frameGeometry().left(), window->frameGeometry().right() + 1);
  Shoot(page->m_preview, "preview-separate");
  ShootScreen("preview-separate-screen");

  // A movie, mid-play, in the docked pane.
  page->SetPreviewMode(false);
  page->m_list.SelectItem(RowNamed("MVI_0008.MP4"));
  page->ShowSelectedPreview();
  EXPECT_EQ(page->m_preview.m_nKind, FT_MP4);
  EXPECT_TRUE(page->m_bPlaying);
  EXPECT_EQ(page->GetDlgItemText(CWizardPage5::kPreviewButton), "Stop");
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->m_preview.m_preview.m_player.HasShownFrame(); }, 10000));
  QTest::qWait(1500);
  const QImage frame = ui::ItemWidgetOf(page->m_preview, CPreviewWindow::kPreviewControl)->grab().toImage();
  int lit = 0;
  for (int y = 0; y < frame.height(); y += 2)
    for (int x = 0; x < frame.width(); x += 2) lit += qGray(frame.pixel(x, y)) > 40 ? 1 : 0;
  EXPECT_GT(lit, frame.width() * frame.height() / 40) << "the movie's frame is black";
  EXPECT_GT(page->m_preview.m_slider.GetPos(), 0);
  Shoot(main, "preview-movie-playing");
  page->OnBnClickedPreview();
  EXPECT_FALSE(page->m_bPlaying);
  EXPECT_EQ(page->GetDlgItemText(CWizardPage5::kPreviewButton), "Play");
  EXPECT_TRUE(logged.empty());
}

}  // namespace
