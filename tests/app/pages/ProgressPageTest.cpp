// The progress page: its texts before and during a scan, the elapsed time on a clock of the test's
// own, the found count, and the animation.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMovie>

#include <chrono>

#include "app/pages/WizardPage4.h"
#include "tests/app/pages/PageFixture.h"

namespace {

using namespace std::chrono_literals;

// Control ids on the page. The tests read texts back through them, so they must match the ids in
// the dialog template.
constexpr int kFound = 1241;
constexpr int kElapsed = 1242;
constexpr int kEstimate = 1243;

// Replaces the page's clock with m_now, so a test moves time by adding to m_now and needs no real
// waiting. The base SetUp runs first because it creates the page and shows it.
class ProgressPage : public PageFixture<CWizardPage4> {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    m_page.SetClock([this] { return m_now; });
  }
  // Starts 1000 hours past the clock's epoch, so a start time taken from it differs from a
  // default-constructed time_point.
  std::chrono::steady_clock::time_point m_now = std::chrono::steady_clock::time_point() + 1000h;
};

TEST_F(ProgressPage, BeforeAScanTheElapsedTimeIsZero) {
  EXPECT_EQ(m_page.GetDlgItemText(kElapsed), "Elapsed time : 00 min 00 s");
  EXPECT_FALSE(m_page.IsItemVisible(kEstimate));
  // The red channel is the low byte of this colour value, so 0x0000FF is red.
  EXPECT_EQ(m_page.m_status.m_crText, 0x0000FFu);
  EXPECT_EQ(m_page.m_progress.GetPos(), 0);
  EXPECT_FALSE(m_page.m_anim.IsPlaying());
}

TEST_F(ProgressPage, ElapsedTimeInWholeMinutesAndSeconds) {
  m_page.StartProgress("12 min 30 s");
  m_page.UpdateElapsedTime(true);
  EXPECT_EQ(m_page.GetDlgItemText(kElapsed), "Elapsed time : 00 min 00 s");
  m_now += 3725s;  // an hour is not counted apart: 62 minutes
  m_page.UpdateElapsedTime(true);
  // 3725 s = 62 × 60 + 5; both parts are padded to two digits.
  EXPECT_EQ(m_page.GetDlgItemText(kElapsed), "Elapsed time : 62 min 05 s");
  // With false the text goes back to zero, although the clock has moved on and the scan was not
  // stopped.
  m_page.UpdateElapsedTime(false);
  EXPECT_EQ(m_page.GetDlgItemText(kElapsed), "Elapsed time : 00 min 00 s");
}

TEST_F(ProgressPage, AScanShowsItsTextsCountAndAnimation) {
  m_page.StartProgress("12 min 30 s");
  EXPECT_EQ(m_page.GetDlgItemText(1240), "Scanning the card");
  EXPECT_EQ(m_page.GetDlgItemText(1244), "Please do not remove the card while this runs.");
  EXPECT_EQ(m_page.GetDlgItemText(kFound), "Files found : 0");
  EXPECT_EQ(m_page.GetDlgItemText(kEstimate), "Expected time : 12 min 30 s");
  // The estimate's text is filled in, but its control stays hidden during the scan as well.
  EXPECT_FALSE(m_page.IsItemVisible(kEstimate));
  EXPECT_TRUE(m_page.m_anim.IsPlaying());

  m_now += 61s;
  m_page.m_progress.SetPos(45);
  m_page.UpdateFoundCount(1234);
  EXPECT_EQ(m_page.GetDlgItemText(kFound), "Files found : 1234");
  // The test makes no UpdateElapsedTime call of its own here; updating the found count has to
  // refresh the elapsed time too. 61 s reads as 1 min 1 s.
  EXPECT_EQ(m_page.GetDlgItemText(kElapsed), "Elapsed time : 01 min 01 s");
  m_page.StopProgress();
  EXPECT_FALSE(m_page.m_anim.IsPlaying());

  // The next scan starts from nothing.
  m_page.StartProgress("01 min 00 s");
  EXPECT_EQ(m_page.GetDlgItemText(kFound), "Files found : 0");
  EXPECT_EQ(m_page.m_progress.GetPos(), 0);
  m_page.UpdateElapsedTime(true);
  // The clock still stands 61 s after the first start, so zero here shows that StartProgress took
  // a new start time.
  EXPECT_EQ(m_page.GetDlgItemText(kElapsed), "Elapsed time : 00 min 00 s");
}

TEST_F(ProgressPage, EveryScanPlaysTheAnimationFromItsFirstFrame) {
  QMovie* movie = qobject_cast<QLabel*>(ui::ItemWidgetOf(m_page, 1246))->movie();
  ASSERT_TRUE(movie);
  m_page.StartProgress("12 min 30 s");
  // Waits until the clip is past its first frames; otherwise the check for frame 0 after the
  // restart would prove nothing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return movie->currentFrameNumber() > 1; }));
  m_page.StopProgress();
  const int stoppedAt = movie->currentFrameNumber();
  QTest::qWait(200);
  EXPECT_EQ(movie->currentFrameNumber(), stoppedAt);  // the stop holds the clip on its frame

  m_page.StartProgress("12 min 30 s");
  // No events are processed since StartProgress, so the rewind must happen within that call.
  EXPECT_EQ(movie->currentFrameNumber(), 0);
  EXPECT_TRUE(m_page.m_anim.IsPlaying());
}

TEST_F(ProgressPage, FontsAroundTheDialogSize) {
  const int size = m_page.m_nFontSize;
  const std::pair<int, int> fonts[] = {{1240, size + 1}, {1244, size}, {kFound, size - 1}, {kElapsed, size - 1}};
  for (const auto& [id, points] : fonts) {
    const QFont font = ui::ItemWidgetOf(m_page, id)->font();
    // Points become pixels at 72 points to the inch: 9 points at 96 pixels per inch give 12.
    EXPECT_EQ(font.pixelSize(), ui::MulDiv(points, m_page.GetLogPixelsY(), 72)) << id;
    EXPECT_EQ(font.weight(), QFont::Bold) << id;
  }
}

}  // namespace
