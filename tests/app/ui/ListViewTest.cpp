// The list view in report view, as the drive page uses it: columns, rows, check boxes, one selected
// row, small pictures, and the notifications of the dialog; and the size of the icon view's tiles.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QListView>
#include <QMouseEvent>
#include <QTest>
#include <QTreeView>

#include <vector>

#include "app/templates/DialogTemplates.h"
#include "app/ui/Dialog.h"
#include "app/ui/IconListView.h"
#include "app/ui/ListView.h"
#include "app/ui/QtAccess.h"
#include "app/ui/ThemeIcons.h"

namespace {

// A click and the double click that follows it, as the window system sends them.
void DoubleClick(QWidget* widget, QPoint point) {
  // mouseClick already sends a full press and release, so the double-click event below takes the
  // place of the second press and needs just one more release after it.
  QTest::mouseClick(widget, Qt::LeftButton, {}, point);
  const QPoint global = widget->mapToGlobal(point);
  QMouseEvent press(QEvent::MouseButtonDblClick, point, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &press);
  // The fifth argument holds the buttons still down after the event: left during the press above,
  // none once it is released.
  QMouseEvent release(QEvent::MouseButtonRelease, point, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &release);
}

// Binds the list to control 1213 and keeps the notifications in the order they arrive, so that
// tests can compare a whole sequence and not just the final state.
class DrivePage : public ui::Dialog {
 public:
  DrivePage() : ui::Dialog(kPage2Template) {}
  void DoDataExchange(ui::DataExchange& dx) override { ui::DDX_Control(dx, 1213, list); }
  long OnNotify(int id, const ui::Notification& notification) override {
    notifications.push_back({id, notification.code, notification.item});
    return 0;
  }
  struct Received {
    int id;
    ui::NotifyCode code;
    int item;
    // Lets EXPECT_EQ compare single entries and whole vectors field by field.
    bool operator==(const Received&) const = default;
  };
  ui::ListView list;
  std::vector<Received> notifications;
};

// The page shown in the main dialog's page rectangle.
void ShowInMain(ui::Dialog& main, ui::Dialog& page) {
  // The main dialog has to exist first, as the page is created with it as parent. A failed ASSERT
  // leaves just this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
  ASSERT_TRUE(main.Create(nullptr));
  ASSERT_TRUE(page.Create(&main));
  page.MoveWindow(main.GetItemRect(1100));
  page.ShowWindow(true);
  main.ShowWindow(true);
}

class ListViewTest : public testing::Test {
 protected:
  // Each test starts with columns 0 and 1 and no rows.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ShowInMain(main, page));
    page.list.InsertColumn(0, "Drive", ui::LVCFMT_LEFT, 220);
    page.list.InsertColumn(1, "Capacity", ui::LVCFMT_RIGHT, 355);
  }
  // Reaches the Qt view behind the control, to check what is displayed and to send it input. It
  // dereferences the result of findChild at once, so it needs the page that SetUp created.
  QTreeView& Report() { return *ui::ItemWidgetOf(page, 1213)->findChild<QTreeView*>(); }

  ui::Dialog main{kMainTemplate};
  // Declared after main and therefore destroyed before it, while its parent still exists.
  DrivePage page;
};

TEST_F(ListViewTest, ColumnsAndRowsInTheOrderInserted) {
  EXPECT_EQ(page.list.GetColumnCount(), 2);
  EXPECT_EQ(Report().columnWidth(0), 220);
  EXPECT_EQ(Report().model()->headerData(1, Qt::Horizontal).toString(), "Capacity");
  EXPECT_EQ(page.list.InsertItem(0, "CAMERA (E:)"), 0);
  EXPECT_EQ(page.list.InsertItem(5, "USB (F:)"), 1);  // beyond the end: appended
  // A negative index is refused and adds no row: the count below is still 2.
  EXPECT_EQ(page.list.InsertItem(-1, "none"), -1);
  EXPECT_TRUE(page.list.SetItemText(0, 1, "1.875 GB"));
  // With two columns and two rows, index 2 is the first one out of range in either direction.
  EXPECT_FALSE(page.list.SetItemText(0, 2, "no column"));
  EXPECT_FALSE(page.list.SetItemText(2, 0, "no row"));
  EXPECT_EQ(page.list.GetItemText(0, 1), "1.875 GB");
  EXPECT_EQ(page.list.GetItemText(1, 1), "");
  // The role may carry a vertical flag too, so the mask keeps just the horizontal part for the
  // comparison.
  EXPECT_EQ(Report().model()->data(Report().model()->index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                Qt::AlignHorizontal_Mask,
            Qt::AlignRight);
  EXPECT_EQ(page.list.GetItemCount(), 2);
  EXPECT_TRUE(page.list.DeleteItem(0));
  // Deleting row 0 moved the former row 1 up into its place.
  EXPECT_EQ(page.list.GetItemText(0, 0), "USB (F:)");
  EXPECT_TRUE(page.list.DeleteAllItems());
  EXPECT_EQ(page.list.GetItemCount(), 0);
}

TEST_F(ListViewTest, SelectionIsOneRowAndEveryChangeIsNotified) {
  page.list.SetExtendedStyle(ui::LVS_EX_FULLROWSELECT);
  for (const char* name : {"A", "B", "C"}) page.list.InsertItem(page.list.GetItemCount(), name);
  EXPECT_EQ(page.list.GetSelectedItem(), -1);
  page.list.SelectItem(1);
  EXPECT_EQ(page.list.GetSelectedItem(), 1);
  // Drops what the inserts and SelectItem reported, so that the list below holds the click alone.
  page.notifications.clear();

  // The click lands in column 1, away from the name, and still selects the row because of the
  // full-row style. visualRect gives viewport coordinates, so the viewport is the widget to click.
  QTest::mouseClick(Report().viewport(), Qt::LeftButton, {}, Report().visualRect(Report().model()->index(2, 1)).center());
  EXPECT_EQ(page.list.GetSelectedItem(), 2);
  using Code = ui::NotifyCode;
  // Moving the selection from row 1 to row 2 reports both: first the row that lost it, then the
  // row that gained it.
  EXPECT_EQ(page.notifications, (std::vector<DrivePage::Received>{{1213, Code::ItemChanged, 1}, {1213, Code::ItemChanged, 2}}));

  page.notifications.clear();
  DoubleClick(Report().viewport(), Report().visualRect(Report().model()->index(2, 0)).center());
  // back() on an empty vector is undefined, so the test has to stop here if nothing arrived.
  ASSERT_FALSE(page.notifications.empty());
  // The last entry alone is compared, since the click before the double click may send
  // notifications of its own.
  EXPECT_EQ(page.notifications.back(), (DrivePage::Received{1213, Code::DoubleClick, 2}));
  // Index -1 clears the selection.
  page.list.SelectItem(-1);
  EXPECT_EQ(page.list.GetSelectedItem(), -1);
}

TEST_F(ListViewTest, CheckBoxesTickedByTheUserOrTheProgramAreNotified) {
  page.list.SetExtendedStyle(ui::LVS_EX_CHECKBOXES | ui::LVS_EX_FULLROWSELECT);
  EXPECT_EQ(page.list.GetExtendedStyle(), ui::LVS_EX_CHECKBOXES | ui::LVS_EX_FULLROWSELECT);
  page.list.InsertItem(0, "IMG_0001.JPG");
  page.list.InsertItem(1, "IMG_0002.JPG");
  EXPECT_FALSE(page.list.GetCheck(0));
  page.notifications.clear();
  EXPECT_TRUE(page.list.SetCheck(0, true));
  // Setting the state a row already has still returns true; false is for a row that does not
  // exist, like row 7 below.
  EXPECT_TRUE(page.list.SetCheck(0, true));  // no change: no notification
  QAbstractItemModel& model = *Report().model();
  EXPECT_TRUE(model.flags(model.index(1, 0)) & Qt::ItemIsUserCheckable);
  model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole);  // as the view does for a click
  EXPECT_TRUE(page.list.GetCheck(1));
  using Code = ui::NotifyCode;
  // Three changes were asked for and two are reported: row 0 once, by the program, and row 1 once,
  // through the model.
  EXPECT_EQ(page.notifications, (std::vector<DrivePage::Received>{{1213, Code::ItemChanged, 0}, {1213, Code::ItemChanged, 1}}));
  EXPECT_FALSE(page.list.SetCheck(7, true));
}

TEST_F(ListViewTest, SmallPicturesComeFromTheImageList) {
  ui::ImageList images(16, 16);
  const int card = images.Add(ui::Picture::FromProgramIcon(140));  // scaled to 16 x 16
  ASSERT_EQ(card, 0);
  // An empty picture is not added and gives -1 instead of an index.
  EXPECT_EQ(images.Add(ui::Picture()), -1);
  page.list.SetImageList(&images, ui::LVSIL_SMALL);
  page.list.InsertItem(0, "CAMERA (E:)", card);
  // The list holds index 0 alone, so index 5 has no picture; the row is inserted all the same and
  // has no decoration.
  page.list.InsertItem(1, "USB (F:)", 5);  // no such picture
  QAbstractItemModel& model = *Report().model();
  const QPixmap shown = model.data(model.index(0, 0), Qt::DecorationRole).value<QPixmap>();
  EXPECT_EQ(shown.size(), QSize(16, 16));
  EXPECT_FALSE(model.data(model.index(1, 0), Qt::DecorationRole).isValid());
  // Without an image list row 0 loses its picture, although it was inserted with a valid index.
  page.list.SetImageList(nullptr, ui::LVSIL_SMALL);
  EXPECT_FALSE(model.data(model.index(0, 0), Qt::DecorationRole).isValid());
}

TEST_F(ListViewTest, EachRowKeepsItsOwnValue) {
  page.list.InsertItem(0, "CAMERA (E:)");
  page.list.InsertItem(1, "USB (F:)");
  EXPECT_EQ(page.list.GetItemData(0), 0u);
  EXPECT_TRUE(page.list.SetItemData(0, 'E'));
  EXPECT_TRUE(page.list.SetItemData(1, 'F'));
  EXPECT_FALSE(page.list.SetItemData(2, 'G'));
  // Inserting in front shifts the rows by one: 'E' goes from row 0 to 1 and 'F' from row 1 to 2.
  page.list.InsertItem(0, "SD (G:)");  // the values move with their rows
  EXPECT_EQ(page.list.GetItemData(1), uintptr_t('E'));
  EXPECT_EQ(page.list.GetItemData(2), uintptr_t('F'));
  // Row 3 is past the end of the three rows and reads 0, just like a row whose value was never
  // set, so 0 does not prove that a row exists.
  EXPECT_EQ(page.list.GetItemData(3), 0u);
  page.list.DeleteItem(1);
  EXPECT_EQ(page.list.GetItemData(1), uintptr_t('F'));
}

TEST_F(ListViewTest, DrivesShowTheThemesIcons) {
  for (const char* name : {"drive-removable-media", "drive-harddisk"}) {
    const ui::Picture icon = ui::GetThemeIcon(name, 16);
    EXPECT_EQ(icon.GetSize(), (ui::Size{16, 16})) << name;
  }
  // An unknown name gives a null picture, not a substitute icon.
  EXPECT_TRUE(ui::GetThemeIcon("no-such-icon-anywhere", 16).IsNull());
}

TEST_F(ListViewTest, RightClickTellsTheRowUnderTheCursor) {
  page.list.InsertItem(0, "A");
  QTreeView& report = Report();
  const QPoint onRow = report.visualRect(report.model()->index(0, 0)).center();
  // Sent straight to the viewport, with the position in viewport coordinates, so the row is found
  // from the event and not from the real cursor.
  QContextMenuEvent click(QContextMenuEvent::Mouse, onRow, report.viewport()->mapToGlobal(onRow));
  QCoreApplication::sendEvent(report.viewport(), &click);
  ASSERT_FALSE(page.notifications.empty());
  EXPECT_EQ(page.notifications.back(), (DrivePage::Received{1213, ui::NotifyCode::RightClick, 0}));
}

class ResultPage : public ui::Dialog {
 public:
  ResultPage() : ui::Dialog(kPage5Template) {}
  void DoDataExchange(ui::DataExchange& dx) override { ui::DDX_Control(dx, 1264, list); }
  ui::IconListView list;
};

// The icon view measures one tile for all of them and keeps that size: a tile is its cell's size
// whatever the first row held then, so that a name that comes later is not cut to it.
TEST(IconView, ALaterNameIsNotCutToTheFirstRowsTile) {
  ui::Dialog main{kMainTemplate};
  ResultPage page;
  ASSERT_NO_FATAL_FAILURE(ShowInMain(main, page));
  page.list.InsertColumn(0, "Name", ui::LVCFMT_LEFT, 200);
  page.list.SetView(ui::LV_VIEW_ICON);
  // The short name has to be in place when the tile is first measured, or the longer name later
  // would prove nothing.
  page.list.InsertItem(0, {"A.JPG"}, -1, true);
  auto* tiles = ui::ItemWidgetOf(page, 1264)->findChild<QListView*>();
  ASSERT_NE(tiles, nullptr);
  // Lets pending layout work run before the width is read.
  QApplication::processEvents();
  const int firstWidth = tiles->visualRect(tiles->model()->index(0, 0)).width();

  const std::string later = "IMG_0001.JPG";
  page.list.SetItemText(0, 0, later);
  page.list.InsertItem(1, {later}, -1, true);
  QApplication::processEvents();
  for (int row = 0; row < 2; ++row) {
    const QRect tile = tiles->visualRect(tiles->model()->index(row, 0));
    // Measured in the view's own font, so the limit follows whatever font the machine has.
    const int label = QFontMetrics(tiles->font()).horizontalAdvance(QString::fromStdString(later));
    EXPECT_GE(tile.width(), label + 8) << row;
    // Both rows must keep the width measured for the short name: neither the changed text nor the
    // new row may resize the tiles.
    EXPECT_EQ(tile.width(), firstWidth) << row;
  }
}

}  // namespace
