/*
 * Implements the list view control as a thin layer over its widget, which is looked up anew on
 * each call. Rows, texts, ticks and pictures are read and written through the widget's model,
 * while selection, scrolling, focus and redrawing go to the report view. Going through Model()
 * first tells the views of rows appended but not yet announced, so row numbers and counts include
 * them. Without a widget the calls do nothing and return false, -1, 0 or an empty text.
 */
#include "app/ui/ListView.h"

#include <QItemSelectionModel>

#include "app/ui/ControlWidgets.h"
#include "app/ui/ListViewWidget.h"
#include "app/ui/QtAccess.h"

namespace ui {

namespace {

// Null when the control has no parent dialog or when the item under the id is not a list view
// widget; callers must test for it.
detail::ListViewWidget* WidgetOf(const Control& control, int id) {
  Dialog* dialog = control.GetParent();
  return dialog ? dynamic_cast<detail::ListViewWidget*>(ItemWidgetOf(*dialog, id)) : nullptr;
}

Qt::Alignment AlignmentOf(int format) {
  if (format == LVCFMT_RIGHT) return Qt::AlignRight;
  if (format == LVCFMT_CENTER) return Qt::AlignHCenter;
  return Qt::AlignLeft;
}

}  // namespace

int ListView::InsertColumn(int column, const std::string& title, int format, int width) {
  detail::ListViewWidget* list = WidgetOf(*this, m_id);
  if (!list) return -1;
  const int inserted = list->Model().InsertColumn(column, detail::ToQString(title), AlignmentOf(format));
  // The model may have clamped the requested column, so the width goes to the index it returned.
  list->SetColumnWidth(inserted, width);
  return inserted;
}

int ListView::GetColumnCount() const {
  detail::ListViewWidget* list = WidgetOf(*this, m_id);
  return list ? list->Model().columnCount() : 0;
}

int ListView::InsertItem(int row, const std::string& text, int image) {
  detail::ListViewWidget* list = WidgetOf(*this, m_id);
  return list ? list->Model().InsertRow(row, {detail::ToQString(text)}, image) : -1;
}

bool ListView::SetItemText(int row, int column, const std::string& text) {
  detail::ListViewWidget* list = WidgetOf(*this, m_id);
  return list && list->Model().SetText(row, column, detail::ToQString(text));
}

std::string ListView::GetItemText(int row, int column) const {
  detail::ListViewWidget* list = WidgetOf(*this, m_id);
  return list ? detail::FromQString(list->Model().Text(row, column)) : std::string();
}

bool ListView::SetItemImage(int row, int image) {
  detail::ListViewWidget* list = WidgetOf(*this, m_id);
  return list && list->Model().SetImage(row, image);
}

bool ListView::SetItemData(int row, std::uintptr_t data) {
  detail::ListViewWidget* list = WidgetOf(*this, m_id);
  return list && list->Model().SetRowData(row, data);
}

std::uintptr_t ListView::GetItemData(int row) const {
  detail::ListViewWidget* list = WidgetOf(*this, m_id);
  // 0 can also mean that the row does not exist or that no value was set.
  return list ? list->Model().RowData(row) : 0;
}

bool ListView::DeleteItem(int row) {
  detail::ListViewWidget* list = WidgetOf(*this, m_id);
  return list && list->Model().RemoveRow(row);
}

bool ListView::DeleteAllItems() {
  detail::ListViewWidget* list = WidgetOf(*this, m_id);
  if (!list) return false;
  // Model() has announced the pending rows by now, so they are removed with the others.
  list->Model().RemoveAllRows();
  return true;
}

int ListView::GetItemCount() const {
  detail::ListViewWidget* list = WidgetOf(*this, m_id);
  return list ? list->Model().rowCount() : 0;
}

void ListView::SetItemCount(int count) {
  // Reserves memory only; GetItemCount stays as it was.
  if (detail::ListViewWidget* list = WidgetOf(*this, m_id)) list->Model().Reserve(count);
}

bool ListView::SetCheck(int row, bool checked) {
  detail::ListViewWidget* list = WidgetOf(*this, m_id);
  return list && list->Model().SetChecked(row, checked);
}

bool ListView::GetCheck(int row) const {
  detail::ListViewWidget* list = WidgetOf(*this, m_id);
  return list && list->Model().IsChecked(row);
}

void ListView::SelectItem(int row) {
  detail::ListViewWidget* list = WidgetOf(*this, m_id);
  if (!list) return;
  QItemSelectionModel* selection = list->Report().selectionModel();
  const QModelIndex index = list->Model().index(row, 0);
  if (!index.isValid()) {
    // A row outside the list, -1 included, clears the selection but leaves the current index where
    // it is.
    selection->clearSelection();
    return;
  }
  // The Rows flag selects every column even when full row selection is off, and ClearAndSelect
  // drops the rows selected before.
  selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int ListView::GetSelectedItem() const {
  detail::ListViewWidget* list = WidgetOf(*this, m_id);
  if (!list) return -1;
  // The selection holds one index per selected cell, in no promised order, so the lowest row is
  // searched for: with rows 5 and 2 selected the result is 2.
  const QModelIndexList rows = list->Report().selectionModel()->selectedIndexes();
  int first = -1;
  for (const QModelIndex& index : rows) {
    if (first < 0 || index.row() < first) first = index.row();
  }
  return first;
}

bool ListView::EnsureVisible(int row) {
  detail::ListViewWidget* list = WidgetOf(*this, m_id);
  const QModelIndex index = list ? list->Model().index(row, 0) : QModelIndex();
  if (!index.isValid()) return false;
  list->Report().scrollTo(index);
  return true;
}

void ListView::SetExtendedStyle(unsigned style) {
  detail::ListViewWidget* list = WidgetOf(*this, m_id);
  if (!list) return;
  // The style replaces the old one as a whole: a flag that is left out is switched off. To add one
  // flag, combine it with GetExtendedStyle().
  list->Model().SetCheckBoxes(style & LVS_EX_CHECKBOXES);
  list->SetFullRowSelect(style & LVS_EX_FULLROWSELECT);
}

unsigned ListView::GetExtendedStyle() const {
  detail::ListViewWidget* list = WidgetOf(*this, m_id);
  if (!list) return 0;
  // No style word is stored; the flags are rebuilt from the state of the model and the report
  // view.
  unsigned style = list->Model().HasCheckBoxes() ? LVS_EX_CHECKBOXES : 0;
  if (list->Report().selectionBehavior() == QAbstractItemView::SelectRows) style |= LVS_EX_FULLROWSELECT;
  return style;
}

void ListView::SetImageList(const ImageList* images, int which) {
  detail::ListViewWidget* list = WidgetOf(*this, m_id);
  if (!list) return;
  list->Model().SetImages(which, images);
  // Only the small pictures set the icon size of the report view. Detaching them with null keeps
  // the last size.
  if (which == LVSIL_SMALL && images) {
    const Size size = images->GetImageSize();
    list->Report().setIconSize(QSize(size.cx, size.cy));
  }
}

void ListView::SetRedraw(bool redraw) {
  detail::ListViewWidget* list = WidgetOf(*this, m_id);
  if (!list) return;
  // While updates are off the model still changes and notifies as usual; only the painting stops.
  list->Report().setUpdatesEnabled(redraw);
  if (redraw) list->Report().viewport()->update();
}

void ListView::SetFocus() {
  if (detail::ListViewWidget* list = WidgetOf(*this, m_id)) list->Report().setFocus(Qt::OtherFocusReason);
}

}  // namespace ui
