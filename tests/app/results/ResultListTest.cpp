// The result list's rows: their types and names, the ticks with their summary and the queries of
// the save, the views, the file icons and the cell tool tips.
#include <gtest/gtest.h>

#include <QListView>
#include <QTreeView>

#include "app/pages/FormatByteSize.h"
#include "app/ui/QtAccess.h"
#include "tests/app/results/ResultPageFixture.h"
#include "tests/app/results/ScriptedController.h"

namespace {

// The case of the extension is ignored, and only what follows the last dot of the file name itself
// counts: a.b.wav is audio, while the dot in dir.jpg/FILE belongs to the folder, which leaves
// FT_OTHER. MOV answers FT_MP4, not the FT_VIDEO of AVI.
TEST(FileTypes, ComeFromTheExtensionOfTheName) {
  const struct {
    const char* name;
    PreviewFileType type;
  } cases[] = {
      {"IMG_0001.JPG", FT_IMAGE}, {"img.jpeg", FT_IMAGE}, {"a.Nef", FT_IMAGE},   {"DSC.ARW", FT_IMAGE},
      {"x.cr2", FT_IMAGE},        {"clip.AVI", FT_VIDEO}, {"s.mp3", FT_AUDIO},   {"m.MOV", FT_MP4},
      {"00001.MTS", FT_AVCHD},    {"notes.txt", FT_OTHER}, {"README", FT_OTHER}, {"DCIM.100\\FILE", FT_OTHER},
      {"dir.jpg/FILE", FT_OTHER}, {"a.b.wav", FT_AUDIO},  {"trailing.", FT_OTHER},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFileTypeByExtension(c.name), c.type) << c.name;
}

// Each of the nine forbidden characters becomes one underscore, so the length stays. Text that is
// not valid UTF-8 is dropped by halves: a broken stem leaves only the extension, as in .jpg, and a
// broken extension is replaced by .DAT while the stem stays.
TEST(DisplayNames, ReplaceWhatANameCannotHold) {
  const struct {
    std::string name;
    std::string shown;
  } cases[] = {
      {"IMG_0001.JPG", "IMG_0001.JPG"},
      {"a\\b/c:d*e?f<g>h|i\"j.jpg", "a_b_c_d_e_f_g_h_i_j.jpg"},
      {"x.j:g", "x.j_g"},
      {"README", "README"},
      {"\xE3\x81\x82.jpg", "\xE3\x81\x82.jpg"},  // a whole character
      {"bad\xFFname.jpg", ".jpg"},               // a byte no character has
      {"cut\xE3\x81.jpg", ".jpg"},               // a character cut short
      {"photo.J\xC0\xAF", "photo.DAT"},          // an overlong form in the extension
      {"photo.\x80", "photo.DAT"},
  };
  for (const auto& c : cases) EXPECT_EQ(CWizardPage5::MakeDisplayName(c.name), c.shown) << c.name;
}

TEST_F(ResultPageTest, RowsShowTheLongNameOrElseTheShortOneAndTheSize) {
  const std::string longName(300, 'n');
  // The long name wins over DSC~1.JPG when there is one, and its colon is replaced on the way to
  // the row.
  List({MakeRecord("IMG_0001.JPG", 1234), MakeRecord("DSC~1.JPG", 2048, RESCUE_KIND_FAT_CHAIN, "holiday: beach.jpg"),
        MakeRecord("X.JPG", 1, RESCUE_KIND_FAT_CHAIN, longName + ".jpg")});
  EXPECT_EQ(page->GetItemName(0), "IMG_0001.JPG");
  EXPECT_EQ(page->GetItemName(1), "holiday_ beach.jpg");
  // 304 bytes go in, the 300 letters and .jpg, and the row's name is cut to 259.
  EXPECT_EQ(page->GetItemName(2).size(), 259u);
  EXPECT_EQ(page->m_list.GetItemText(1, 1), FormatByteSize(2048));
  // The tip of the name cell carries the text of the size column.
  EXPECT_EQ(page->m_list.GetCellTipText(1, 0), FormatByteSize(2048));
  EXPECT_EQ(page->m_list.GetColumnCount(), 2);
  EXPECT_EQ(page->m_items[1].nType, FT_IMAGE);
}

TEST_F(ResultPageTest, OperatorModeShowsTheKindOfRescue) {
  // SetUp's page is already created, so a fresh one takes its place and gets the flag before
  // Create. The old page goes first, so that the two do not live under main at the same time.
  page.reset();
  page = std::make_unique<CWizardPage5>(&main);
  page->m_bOperatorMode = 1;
  ASSERT_TRUE(page->Create(&main));
  List({MakeRecord("A.JPG", 10, RESCUE_KIND_PLUGIN_RESTORE), MakeRecord("B.JPG", 10, RESCUE_KIND_AVCHD_STREAM)});
  EXPECT_EQ(page->m_list.GetColumnCount(), 3);
  // The kind is shown as a number behind one space: 4 for the plugin restore, 201 for the AVCHD
  // stream.
  EXPECT_EQ(page->m_list.GetItemText(0, 2), " 4");
  EXPECT_EQ(page->m_list.GetItemText(1, 2), " 201");
  // Of these two kinds, only the plugin restore marks its row as damaged.
  EXPECT_EQ(page->m_items[0].bDamaged, 1);
  EXPECT_EQ(page->m_items[1].bDamaged, 0);
}

// Three rows of 1000, 3000000 and 500000 bytes, sizes far enough apart that each set of ticks
// gives its own total.
class TickSummary : public ResultPageTest {
 protected:
  void SetUp() override {
    ResultPageTest::SetUp();
    List({MakeRecord("A.JPG", 1000), MakeRecord("B.JPG", 3000000), MakeRecord("C.MTS", 500000)});
  }
  std::string Count() { return page->GetDlgItemText(CWizardPage5::kCountLine); }
  std::string Size() { return page->GetDlgItemText(CWizardPage5::kSizeLine); }
  bool Ticked(int id) { return page->IsDlgButtonChecked(id) == ui::BST_CHECKED; }
  bool Enabled(int id) { return page->IsItemEnabled(id); }
};

TEST_F(TickSummary, AllRowsStartTicked) {
  EXPECT_EQ(Count(), "Files ticked : 3");
  EXPECT_EQ(Size(), "Total size :" + FormatByteSize(3501000));
  // The two boxes mirror the ticks: the one whose state is reached is ticked and disabled, as
  // clicking it would change nothing, and the other stays free.
  EXPECT_TRUE(Ticked(CWizardPage5::kSelectAll));
  EXPECT_FALSE(Enabled(CWizardPage5::kSelectAll));
  EXPECT_FALSE(Ticked(CWizardPage5::kDeselectAll));
  EXPECT_TRUE(Enabled(CWizardPage5::kDeselectAll));
  EXPECT_EQ(page->GetCheckedRows(), (std::vector<int>{0, 1, 2}));
}

TEST_F(TickSummary, FollowsEveryTickOfTheList) {
  page->m_list.SetCheck(1, false);
  EXPECT_EQ(Count(), "Files ticked : 2");
  // 3501000 less the 3000000 of row 1.
  EXPECT_EQ(Size(), "Total size :" + FormatByteSize(501000));
  // With some rows ticked and some not, neither box is ticked and both can be clicked.
  EXPECT_TRUE(Enabled(CWizardPage5::kSelectAll) && Enabled(CWizardPage5::kDeselectAll));
  EXPECT_FALSE(Ticked(CWizardPage5::kSelectAll) || Ticked(CWizardPage5::kDeselectAll));
  EXPECT_EQ(page->GetCheckedRows(), (std::vector<int>{0, 2}));
  // Rows and archive indices agree here because List passes the same number for both; the filling
  // list below has them differ.
  EXPECT_EQ(page->GetCheckedArchiveIndices(), (std::vector<int>{0, 2}));
  EXPECT_EQ(page->GetCheckedTotalSize(), 501000u);

  // A selection changes no tick and leaves the summary.
  page->m_list.SelectItem(2);
  EXPECT_EQ(Count(), "Files ticked : 2");

  page->m_list.SetCheck(0, false);
  page->m_list.SetCheck(2, false);
  EXPECT_EQ(Count(), "Files ticked : 0");
  EXPECT_EQ(Size(), "Total size :0KB");
  EXPECT_TRUE(Ticked(CWizardPage5::kDeselectAll));
  EXPECT_FALSE(Enabled(CWizardPage5::kDeselectAll));
  EXPECT_TRUE(Enabled(CWizardPage5::kSelectAll));
  EXPECT_EQ(page->CountCheckedRows(), 0);
}

TEST_F(TickSummary, TickAllAndClearAllSetEveryRow) {
  page->OnBnClickedDeselectAll();
  for (int row = 0; row < 3; ++row) EXPECT_FALSE(page->m_list.GetCheck(row));
  EXPECT_EQ(Count(), "Files ticked : 0");
  EXPECT_TRUE(page->GetCheckedRows().empty());
  // One tick is set by hand first, so that ticking all starts from a mixed list and must leave row
  // 1 ticked, not turn it over.
  page->m_list.SetCheck(1, true);
  page->OnBnClickedSelectAll();
  EXPECT_EQ(Count(), "Files ticked : 3");
  EXPECT_EQ(page->CountCheckedRows(), 3);
  EXPECT_TRUE(Ticked(CWizardPage5::kSelectAll));
  EXPECT_FALSE(Ticked(CWizardPage5::kDeselectAll));
}

TEST_F(TickSummary, TheTicksOfAFillingListAreCountedWhenItIsFinished) {
  page->ClearResults();
  // The last argument is the archive index, which is kept with the row and need not equal it: rows
  // 0 and 1 stand for files 7 and 9.
  page->AddResultItem(0, MakeRecord("A.JPG", 10), "", 7);
  page->AddResultItem(1, MakeRecord("B.JPG", 20), "", 9);
  page->m_list.SetCheck(0, false);  // not ready: no summary yet
  // Still the count of the three rows from SetUp: neither clearing, adding nor this change of a
  // tick has written the line.
  EXPECT_EQ(Count(), "Files ticked : 3");
  page->OnRescueFinished();
  // Finishing counts afresh, and the tick cleared before it stays cleared: row 1 alone is left,
  // with archive index 9.
  EXPECT_EQ(Count(), "Files ticked : 1");
  EXPECT_EQ(page->GetCheckedArchiveIndices(), (std::vector<int>{9}));
}

// While the scan fills the list, its views hear of the new rows all at once when it is finished;
// a row put between them meanwhile, and a tick changed, keep their places.
TEST_F(ResultPageTest, RowsListedWhileFillingReachBothViewsInTheirOrder) {
  QWidget* list = ui::ItemWidgetOf(*page, CWizardPage5::kList);
  auto* tiles = list->findChild<QListView*>();
  auto* report = list->findChild<QTreeView*>();
  ASSERT_TRUE(tiles && report);
  page->ClearResults();
  for (int row = 0; row < 3; ++row) {
    page->AddResultItem(row, MakeRecord("F" + std::to_string(row) + ".TXT", 10), "", uint32_t(row));
  }
  EXPECT_EQ(page->m_list.GetItemCount(), 3);
  // F1 and F2 move down to rows 2 and 3, so the next line clears the tick of F1, and F3 comes in
  // at row 4 with archive index 3.
  page->m_list.InsertItem(1, std::vector<std::string>{"BETWEEN.TXT", "1 KB"}, -1, true);
  page->m_list.SetCheck(2, false);
  page->AddResultItem(4, MakeRecord("F3.TXT", 10), "", 3);
  page->OnRescueFinished();
  const std::vector<std::string> expected{"F0.TXT", "BETWEEN.TXT", "F1.TXT", "F2.TXT", "F3.TXT"};
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(tiles), static_cast<QAbstractItemView*>(report)}) {
    ASSERT_EQ(view->model()->rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
      EXPECT_EQ(view->model()->index(row, 0).data().toString().toStdString(), expected[size_t(row)]);
      // The check state is read through each view's model, so a tick lost on the way to one view
      // would show here.
      EXPECT_EQ(view->model()->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked, row != 2);
    }
  }
  EXPECT_EQ(page->m_list.GetItemText(4, 1), FormatByteSize(10));
}

TEST_F(TickSummary, AnEmptyListShowsNoSize) {
  // Clearing alone leaves the summary of the earlier rows in place; OnRescueFinished writes the
  // new one, even when no row was added.
  page->ClearResults();
  page->OnRescueFinished();
  EXPECT_EQ(Size(), "Total size :0KB");
}

TEST_F(ResultPageTest, TicksAndTheCurrentRowSurviveSwitchingViews) {
  List({MakeRecord("A.JPG", 1), MakeRecord("B.TXT", 2), MakeRecord("C.TXT", 3)});
  page->m_list.SetCheck(1, false);
  page->m_list.SelectItem(2);
  QWidget* list = ui::ItemWidgetOf(*page, CWizardPage5::kList);
  auto* tiles = list->findChild<QListView*>();
  auto* report = list->findChild<QTreeView*>();
  ASSERT_TRUE(tiles && report);
  EXPECT_TRUE(tiles->isVisible());
  EXPECT_FALSE(report->isVisible());
  page->SetViewMode(true);
  EXPECT_TRUE(report->isVisible());
  EXPECT_FALSE(tiles->isVisible());
  EXPECT_FALSE(page->m_list.AreToolTipsEnabled());
  EXPECT_FALSE(page->m_list.GetCheck(1));
  EXPECT_EQ(page->m_list.GetSelectedItem(), 2);
  // The list's selection and the current row of the view that comes up are separate states, and
  // both must be row 2.
  EXPECT_EQ(report->currentIndex().row(), 2);
  page->SetViewMode(false);
  EXPECT_TRUE(page->m_list.AreToolTipsEnabled());
  EXPECT_EQ(tiles->currentIndex().row(), 2);
  EXPECT_EQ(page->m_bReportView, 0);
}

TEST_F(ResultPageTest, RowsOfOneFileTypeShareOneIconTile) {
  List({MakeRecord("a.txt", 1), MakeRecord("b.TXT", 1), MakeRecord("c.wav", 1), MakeRecord("d.zzqq", 1),
        MakeRecord("e.zzqq", 1)});
  const int mts = 1;  // the AVCHD stream picture comes first
  // Five rows need three tiles: a.txt and b.TXT share one, c.wav has its own, and the unknown zzqq
  // still gets one for its two rows. With the stream picture that makes 4.
  EXPECT_EQ(page->m_thumbs.GetImageCount(), mts + 3);
  EXPECT_EQ(page->m_iconKeys.size(), 0u);  // the cache is emptied when the listing ends
}

TEST_F(ResultPageTest, WithoutThumbnailsNoRowHasAPicture) {
  page->m_bThumbnails = 0;
  List({MakeRecord("a.txt", 1), MakeRecord("b.MTS", 1)});
  // Not even the AVCHD stream picture is added, though one row is an MTS file.
  EXPECT_EQ(page->m_thumbs.GetImageCount(), 0);
}

TEST_F(ResultPageTest, ATipShowsOverARowsPictureOrLabelOnly) {
  List({MakeRecord("A.TXT", 1234), MakeRecord("B.TXT", 99)});
  auto* tiles = ui::ItemWidgetOf(*page, CWizardPage5::kList)->findChild<QListView*>();
  const QRect second = tiles->visualRect(tiles->model()->index(1, 0));
  // OnToolHitTest takes points of the whole list control, while visualRect answers in the tile
  // view's viewport, so each point is mapped first.
  const auto listPoint = [&](QPoint viewport) {
    const QPoint p = tiles->viewport()->mapTo(ui::ItemWidgetOf(*page, CWizardPage5::kList), viewport);
    return ui::Point{p.x(), p.y()};
  };
  // The picture's middle, at the top of the cell.
  EXPECT_EQ(page->m_list.OnToolHitTest(listPoint(QPoint(second.center().x() + 8, second.top() + 25))), 100);
  EXPECT_EQ(page->m_list.GetCellTipText(1, 0), FormatByteSize(99));
  // Far below the rows.
  EXPECT_EQ(page->m_list.OnToolHitTest(listPoint(QPoint(5, tiles->viewport()->height() - 3))), -1);
  page->m_list.DeleteItem(0);
  // Tips stay under the row number they were given: deleting row 0 drops its tip, and the size 99
  // still answers at row 1.
  EXPECT_EQ(page->m_list.GetCellTipText(0, 0), "");
  EXPECT_EQ(page->m_list.GetCellTipText(1, 0), FormatByteSize(99));
}

TEST_F(ResultPageTest, ResetListEmptiesRowsPicturesAndIndices) {
  List({MakeRecord("A.TXT", 1), MakeRecord("B.TXT", 2)});
  // The answer is dropped; the call is here so that the row indices have been asked for once
  // before ResetList must leave them empty.
  page->GetCheckedRows();
  page->ResetList();
  EXPECT_EQ(page->m_list.GetItemCount(), 0);
  EXPECT_TRUE(page->m_items.empty());
  EXPECT_EQ(page->m_nItemCount, 0);
  EXPECT_EQ(page->m_thumbs.GetImageCount(), 0);
  EXPECT_TRUE(page->m_checkedRows.empty());
  EXPECT_EQ(page->m_list.GetCellTipText(0, 0), "");
}

}  // namespace
