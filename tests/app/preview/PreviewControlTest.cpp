// The preview control in its window: pictures fitted on black, movies and sound played through the
// GStreamer back end (movies made with ffmpeg), the icons of what cannot be shown, and the
// temporary files it owns.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "app/preview/PreviewWindow.h"
#include "app/ui/QtAccess.h"
#include "tests/app/support/InMemoryResources.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

using testsupport::runOrFail;
using testsupport::shellQuote;

// Holds the control in a real window and records in states what it reports: 0 when playback
// starts, 1 when it stops. Members are destroyed in reverse order, so the window goes while the
// temporary folder, the application and the library still exist.
class PreviewControl : public testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<CPreviewWindow>();
    ASSERT_TRUE(window->Create(nullptr));
    window->ShowWindow(true);
    QApplication::processEvents();
    // The row numbers in the picture test depend on this exact size.
    window->MoveItem(CPreviewWindow::kPreviewControl, {0, 0, 196, 162});
    // The callback is a plain function pointer, so the lambda can capture nothing; it finds the
    // fixture through m_pUser.
    control().m_pfnNotify = [](int stopped, void* user) { static_cast<PreviewControl*>(user)->states.push_back(stopped); };
    control().m_pUser = this;
  }

  // The reference points into the window and is invalid once the window is reset.
  CPreviewControl& control() { return window->m_preview; }

  std::string Picture(const std::string& name, int width, int height) {
    const std::string path = files.file(name);
    // The png: prefix fixes the format whatever the name, so a file without an extension is still
    // a PNG.
    runOrFail("convert -size " + std::to_string(width) + "x" + std::to_string(height) + " xc:red png:" + shellQuote(path));
    return path;
  }

  std::string Movie(const std::string& name, double seconds) {
    const std::string path = files.file(name);
    runOrFail("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 -t " + std::to_string(seconds) +
              " -c:v libx264 -pix_fmt yuv420p " + shellQuote(path));
    return path;
  }

  QImage Grab() {
    QWidget* widget = ui::ItemWidgetOf(*window, CPreviewWindow::kPreviewControl);
    return widget->grab().toImage();
  }

  // Leaves some tolerance, because scaling need not keep the colour exact.
  static bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60; }

  InMemoryResources library = InMemoryResources::StandIn();
  TestApp app{&library};
  testsupport::TempDir files;
  std::unique_ptr<CPreviewWindow> window;
  std::vector<int> states;
};

TEST_F(PreviewControl, APictureIsFittedOnBlack) {
  REQUIRE_TOOL("convert");
  const std::string path = Picture("wide.png", 800, 600);
  EXPECT_EQ(control().LoadPreview(path.c_str(), "wide.png", FT_IMAGE), FT_IMAGE);
  // The width is the limit: 196 / 800 = 0.245, and 600 × 0.245 = 147 rows. Of the 15 rows left
  // over, 7 lie above, so red covers rows 7 to 153. The samples sit just inside and outside those
  // edges.
  ASSERT_EQ(control().GetWindowSize(), (ui::Size{196, 162}));
  const QImage shown = Grab();
  // 196 x 147 at 0,7 (inside the control's two-pixel edge)
  EXPECT_EQ(shown.pixel(98, 6), qRgb(0, 0, 0));
  EXPECT_TRUE(IsRed(shown.pixel(98, 8)));
  EXPECT_TRUE(IsRed(shown.pixel(98, 152)));
  EXPECT_EQ(shown.pixel(98, 155), qRgb(0, 0, 0));
  // Only playback is reported; showing a picture calls nobody.
  EXPECT_TRUE(states.empty());
}

TEST_F(PreviewControl, AnOtherFileThatIsAPictureIsShownAsOne) {
  REQUIRE_TOOL("convert");
  const std::string path = Picture("TD_abc", 60, 80);
  // Neither the name nor the kind passed in says picture, so the content has to decide, and the
  // returned kind is the one found.
  EXPECT_EQ(control().LoadPreview(path.c_str(), "FILE0001.DAT", FT_OTHER), FT_IMAGE);
}

// The control owns each file it is given: loading another or clearing deletes the one before, so
// callers must hand over a temporary copy.
TEST_F(PreviewControl, ASecondFileDeletesTheFirst) {
  REQUIRE_TOOL("convert");
  const std::string first = Picture("first.png", 10, 10);
  const std::string second = Picture("second.png", 10, 10);
  control().LoadPreview(first.c_str(), "first.png", FT_IMAGE);
  control().LoadPreview(second.c_str(), "second.png", FT_IMAGE);
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(fs::exists(second));
  control().ClearPreview();
  EXPECT_FALSE(fs::exists(second));
  EXPECT_EQ(control().m_nKind, FT_NONE);
  EXPECT_EQ(control().m_strFile, "");
}

TEST_F(PreviewControl, WhatCannotBeShownShowsItsIcon) {
  const std::string junk = files.file("junk");
  std::ofstream(junk) << "no picture, no movie";
  EXPECT_EQ(control().LoadPreview(junk.c_str(), "notes.txt", FT_IMAGE), FT_ICON);
  EXPECT_EQ(control().m_pImage.GetSize(), (ui::Size{32, 32}));
  // An AVCHD stream that cannot be played shows the program's stream picture.
  std::ofstream(junk) << "no stream";
  EXPECT_EQ(control().LoadPreview(junk.c_str(), "00001.mts", FT_AVCHD), FT_ICON);
  EXPECT_EQ(control().m_pImage.GetSize(), ui::Picture::FromProgramBitmap(150).GetSize());
  EXPECT_FALSE(control().m_bPlaying);
}

TEST_F(PreviewControl, AMovieThatEndsStopsAndReleasesItsPlayer) {
  REQUIRE_TOOL("ffmpeg");
  const std::string movie = Movie("clip.mp4", 1.0);
  EXPECT_EQ(control().LoadPreview(movie.c_str(), "clip.mp4", FT_MP4), FT_MP4);
  EXPECT_TRUE(control().m_bPlaying);
  EXPECT_EQ(states, (std::vector<int>{0}));
  // Waiting runs the event loop, which lets the end of the movie reach the control. The limit of
  // 15 s is ample for a clip of one second.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !control().m_bPlaying; }, 15000));
  EXPECT_EQ(states, (std::vector<int>{0, 1}));
  EXPECT_EQ(window->m_slider.GetPos(), 0);
  EXPECT_FALSE(control().m_player.HasGraph());
}

TEST_F(PreviewControl, APlayerWithoutAGraphDoesNotCountAsPlaying) {
  REQUIRE_TOOL("ffmpeg");
  const std::string movie = Movie("clip.mp4", 1.0);
  // The clip itself is playable, so the icon and the missing start report come from the player
  // alone.
  control().m_player.m_bReady = false;
  EXPECT_EQ(control().LoadPreview(movie.c_str(), "clip.mp4", FT_VIDEO), FT_ICON);
  EXPECT_FALSE(control().m_bPlaying);
  EXPECT_TRUE(states.empty());
}

TEST_F(PreviewControl, ASoundPlaysBesideItsIcon) {
  REQUIRE_TOOL("ffmpeg");
  const std::string sound = files.file("beep.wav");
  runOrFail("ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:duration=2 " + shellQuote(sound));
  EXPECT_EQ(control().LoadPreview(sound.c_str(), "beep.wav", FT_AUDIO), FT_AUDIO);
  EXPECT_TRUE(control().m_bPlaying);
  // Unlike a movie, a sound keeps a picture on show while it plays.
  EXPECT_FALSE(control().m_pImage.IsNull());
  control().StopPreview();
  EXPECT_FALSE(control().m_bPlaying);
  // Stopping by hand reports the same 1 as reaching the end.
  EXPECT_EQ(states, (std::vector<int>{0, 1}));
}

TEST_F(PreviewControl, SeekingWhileNothingPlaysOnlyResetsTheSlider) {
  window->m_slider.SetRange(0, 100, false);
  window->m_slider.SetPos(40);
  control().SeekTo(20);
  // Neither the old position 40 nor the requested 20 remains.
  EXPECT_EQ(window->m_slider.GetPos(), 0);
}

TEST_F(PreviewControl, GoingStopsPlaybackAndDeletesItsFileWithoutTellingAnyone) {
  REQUIRE_TOOL("ffmpeg");
  // Three seconds keep the clip playing when the window is destroyed.
  const std::string movie = Movie("clip.mp4", 3.0);
  control().LoadPreview(movie.c_str(), "clip.mp4", FT_MP4);
  ASSERT_TRUE(control().m_bPlaying);
  // Drops the 0 reported at the start, so anything found later was reported while the window was
  // going.
  states.clear();
  window.reset();
  // Runs events still queued, so a late report would show up in states. The fixture destroys
  // states before the window, so the control must stay silent as it goes.
  QApplication::processEvents();
  EXPECT_FALSE(fs::exists(movie));
  EXPECT_TRUE(states.empty());
}

}  // namespace
