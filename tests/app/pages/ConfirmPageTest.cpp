// The confirmation page: the chosen drive, its capacity and the estimate, which follows the choice
// to skip the movie salvage.
#include <gtest/gtest.h>

#include "app/pages/WizardPage3.h"
#include "tests/app/pages/PageFixture.h"

namespace {

// Works the page as a user does, with real mouse clicks, and reads the outcome back from its items
// by id. SetSummary hands over the drive, its size and both estimates, the shorter one first, and
// the state of the box decides which of the two item 1229 shows. The tests hold this in either
// order, a click after the summary and a summary after the click.
constexpr int kSkip = CWizardPage3::kSkipAvchdCheck;
constexpr int kEstimate = 1229;

using ConfirmPage = PageFixture<CWizardPage3>;

void Click(ui::Dialog& page, int id) { QTest::mouseClick(ui::ItemWidgetOf(page, id), Qt::LeftButton); }

TEST_F(ConfirmPage, ItsTextsInBoldWithTheMovieSalvageOn) {
  const std::pair<int, const char*> texts[] = {
      {1220, "Check the card, then start the scan"}, {1221, "Drive"}, {1222, "Capacity"}, {1223, "Expected time"},
      {1230, "Click Start to scan the card. The scan only reads it."}, {kSkip, "Skip the movie search (faster)"},
      {1367, "Movies"}};
  for (const auto& [id, text] : texts) {
    EXPECT_EQ(m_page.GetDlgItemText(id), text) << id;
    EXPECT_EQ(ui::ItemWidgetOf(m_page, id)->font().weight(), QFont::Bold) << id;
  }
  EXPECT_EQ(m_page.GetDlgItemText(1224), ":");
  EXPECT_EQ(ui::ItemWidgetOf(m_page, 1228)->font().weight(), QFont::Bold);
  EXPECT_EQ(m_page.IsDlgButtonChecked(kSkip), ui::BST_UNCHECKED);
}

TEST_F(ConfirmPage, TheEstimateFollowsTheMovieChoice) {
  Click(m_page, kSkip);  // before any summary both estimates are empty
  EXPECT_EQ(m_page.GetDlgItemText(kEstimate), "");
  // The second click leaves the box unchecked again, the state from which the summary below must
  // show the longer estimate.
  Click(m_page, kSkip);

  // 1u << 30 is 1,073,741,824 bytes, exactly one GB in steps of 1024, and the text returned is the
  // one item 1228 shows.
  EXPECT_EQ(m_page.SetSummary('F', 1u << 30, "12 min 30 s", "25 min 00 s"), "1.000 GB");
  EXPECT_EQ(m_page.GetDlgItemText(1227), "F");
  EXPECT_EQ(m_page.GetDlgItemText(1228), "1.000 GB");
  EXPECT_EQ(m_page.GetDlgItemText(kEstimate), "25 min 00 s");  // with the movie salvage: the double
  Click(m_page, kSkip);
  EXPECT_EQ(m_page.IsDlgButtonChecked(kSkip), ui::BST_CHECKED);
  EXPECT_EQ(m_page.GetDlgItemText(kEstimate), "12 min 30 s");
  Click(m_page, kSkip);
  EXPECT_EQ(m_page.GetDlgItemText(kEstimate), "25 min 00 s");

  // A summary set while the salvage is skipped shows the single estimate at once.
  Click(m_page, kSkip);
  // 1023 is one short of 1024, so the size is still given in bytes.
  m_page.SetSummary('G', 1023, "01 min 02 s", "02 min 04 s");
  EXPECT_EQ(m_page.GetDlgItemText(1228), "1023 Byte");
  EXPECT_EQ(m_page.GetDlgItemText(kEstimate), "01 min 02 s");
}

TEST_F(ConfirmPage, TheSummaryHidesWithoutTheMovieOption) {
  m_page.ShowSummary(false);
  // The estimate, 1229, lies inside this range and hides with the rest, while the box that governs
  // it stays.
  for (int id = 1220; id <= 1230; ++id) EXPECT_FALSE(m_page.IsItemVisible(id)) << id;
  for (int id : {1231, kSkip, 1367}) EXPECT_TRUE(m_page.IsItemVisible(id)) << id;
  m_page.ShowSummary(true);
  for (int id = 1220; id <= 1230; ++id) EXPECT_TRUE(m_page.IsItemVisible(id)) << id;
}

TEST_F(ConfirmPage, EscapeNeverReachesTheWizard) {
  m_page.SetItemFocus(kSkip);
  Press(Qt::Key_Escape);
  EXPECT_TRUE(m_frame.m_commands.empty());
}

}  // namespace
