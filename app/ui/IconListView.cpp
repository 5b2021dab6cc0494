/*
 * Connects the list control's interface to a widget with two views, a report and tiles, that show
 * the rows of one model. Each call looks the widget up afresh through the parent dialog and does
 * nothing, or returns a default, when there is none. Calls on scrolling, focus, hit testing and
 * label editing go to the view currently shown. Tooltip and label callbacks lead from the widgets
 * back into this object: OnAttach installs them and Detach removes them.
 */
#include "app/ui/IconListView.h"

#include <QScrollBar>

#include "app/ui/ControlWidgets.h"
#include "app/ui/ListViewWidget.h"
#include "app/ui/QtAccess.h"
#include "app/ui/TileView.h"

namespace ui {

namespace {

detail::ListViewWidget* ListWidgetOf(const Control& control) {
  Dialog* dialog = control.GetParent();
  return dialog ? dynamic_cast<detail::ListViewWidget*>(ItemWidgetOf(*dialog, control.GetDlgCtrlID())) : nullptr;
}

// Readers such as GetView use Find instead, which can answer null, and then report a default.
detail::IconViewParts* PartsOf(const Control& control) {
  detail::ListViewWidget* list = ListWidgetOf(control);
  return list ? &detail::IconViewParts::Of(*list) : nullptr;
}

}  // namespace

IconListView::~IconListView() { Detach(); }

// Also run again by the label setters, so it must stay repeatable: it overwrites the callbacks and
// the forbidden characters with the current ones.
void IconListView::OnAttach() {
  detail::IconViewParts* parts = PartsOf(*this);
  if (!parts) return;
  parts->Tiles().toolTipText = [this](QPoint point) { return detail::ToQString(OnCellTipText({point.x(), point.y()})); };
  const auto ask = [this](int row, const QString& text) {
    // Without a handler each edit is answered with false.
    return m_labelHandler && m_labelHandler(row, detail::FromQString(text));
  };
  for (detail::LabelDelegate* labels : {&parts->ReportLabels(), static_cast<detail::LabelDelegate*>(&parts->TileLabels())}) {
    labels->SetHandler(ask);
    labels->SetForbiddenCharacters(detail::ToQString(m_forbidden));
  }
}

// The widgets may outlive this object: they must not call back into it.
void IconListView::Detach() {
  detail::ListViewWidget* list = ListWidgetOf(*this);
  detail::IconViewParts* parts = list ? detail::IconViewParts::Find(*list) : nullptr;
  if (!parts) return;
  parts->Tiles().toolTipText = nullptr;
  parts->ReportLabels().SetHandler(nullptr);
  parts->TileLabels().SetHandler(nullptr);
}

std::string IconListView::OnCellTipText(Point) { return {}; }

void IconListView::SetView(int view) {
  if (detail::IconViewParts* parts = PartsOf(*this)) parts->SetIconMode(view == LV_VIEW_ICON);
}

int IconListView::GetView() const {
  detail::ListViewWidget* list = ListWidgetOf(*this);
  detail::IconViewParts* parts = list ? detail::IconViewParts::Find(*list) : nullptr;
  return parts && parts->IconMode() ? LV_VIEW_ICON : LV_VIEW_DETAILS;
}

void IconListView::Arrange() {
  detail::IconViewParts* parts = PartsOf(*this);
  // Only the tiles have an arrangement to redo; in report mode this does nothing.
  if (parts && parts->IconMode()) parts->Tiles().doItemsLayout();
}

void IconListView::ScrollToTop() {
  if (detail::IconViewParts* parts = PartsOf(*this)) parts->Current().verticalScrollBar()->setValue(0);
}

// Takes a point in the list widget's coordinates and returns the row, or -1. In icon mode a point
// inside a tile but on none of its parts still returns the row, with flags left at LVHT_NOWHERE.
int IconListView::HitTest(Point point, unsigned& flags, int& subItem) const {
  // Set before the early returns, so the caller's variables are defined on a miss too.
  flags = LVHT_NOWHERE;
  subItem = -1;
  detail::ListViewWidget* list = ListWidgetOf(*this);
  if (!list) return -1;
  detail::IconViewParts& parts = detail::IconViewParts::Of(*list);
  QAbstractItemView& view = parts.Current();
  // The views work in viewport coordinates, which differ from the list's, for instance by the
  // height of a column header.
  const QPoint at = view.viewport()->mapFrom(list, QPoint(point.x, point.y));
  const QModelIndex index = view.indexAt(at);
  if (!index.isValid()) return -1;
  subItem = index.column();
  const detail::LabelDelegate& labels = parts.CurrentLabels();
  const auto on = [&](QStyle::SubElement part) { return labels.PartRect(view, part, index).contains(at); };
  // Columns after the first hold only text. In column 0 the parts are tried in turn, and in report
  // mode whatever is neither check box nor icon counts as label.
  if (index.column() != 0) flags = LVHT_ONITEMLABEL;
  else if (list->Model().HasCheckBoxes() && on(QStyle::SE_ItemViewItemCheckIndicator)) flags = LVHT_ONITEMSTATEICON;
  else if (on(QStyle::SE_ItemViewItemDecoration)) flags = LVHT_ONITEMICON;
  else if (on(QStyle::SE_ItemViewItemText) || !parts.IconMode()) flags = LVHT_ONITEMLABEL;
  return index.row();
}

Point IconListView::ClientToScreen(Point point) const {
  detail::ListViewWidget* list = ListWidgetOf(*this);
  if (!list) return point;
  const QPoint global = list->mapToGlobal(QPoint(point.x, point.y));
  return {global.x(), global.y()};
}

int IconListView::InsertItem(int row, const std::vector<std::string>& texts, int image, bool checked) {
  detail::ListViewWidget* list = ListWidgetOf(*this);
  if (!list) return -1;
  std::vector<QString> columns;
  columns.reserve(texts.size());
  for (const std::string& text : texts) columns.push_back(detail::ToQString(text));
  // Rows appended while the list does not redraw reach the views together, when it redraws again
  // or the list is next used.
  if (!m_bRedraw && row >= list->RowCountWithUntold())
    return list->AppendUntold(std::move(columns), image, checked);
  return list->Model().InsertRow(row, std::move(columns), image, checked);
}

void IconListView::SetRedraw(bool redraw) {
  detail::ListViewWidget* list = ListWidgetOf(*this);
  if (!list) return;
  m_bRedraw = redraw;
  // Told before updates are switched on again, so the views repaint once with the new rows in
  // place.
  if (redraw) list->Model().TellAppended();  // the rows appended meanwhile reach the views
  // Both views are switched, not just the one shown, so changing the view in between leaves
  // neither of them frozen.
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(&list->Report()),
                                  static_cast<QAbstractItemView*>(&detail::IconViewParts::Of(*list).Tiles())}) {
    view->setUpdatesEnabled(redraw);
    if (redraw) view->viewport()->update();
  }
}

void IconListView::SetFocus() {
  if (detail::IconViewParts* parts = PartsOf(*this)) parts->Current().setFocus(Qt::OtherFocusReason);
}

bool IconListView::EnsureVisible(int row) {
  detail::ListViewWidget* list = ListWidgetOf(*this);
  // A row outside the model gives an invalid index, and so false.
  const QModelIndex index = list ? list->Model().index(row, 0) : QModelIndex();
  if (!index.isValid()) return false;
  detail::IconViewParts::Of(*list).Current().scrollTo(index);
  return true;
}

void IconListView::SetLabelForbiddenCharacters(const std::string& characters) {
  m_forbidden = characters;
  // Passes the new value to the delegates at once if the widget exists; otherwise the stored value
  // waits for the next OnAttach. The label handler below works the same way.
  OnAttach();
}

void IconListView::SetLabelEditHandler(std::function<bool(int, const std::string&)> handler) {
  m_labelHandler = std::move(handler);
  OnAttach();
}

bool IconListView::EditLabel(int row) {
  detail::ListViewWidget* list = ListWidgetOf(*this);
  const QModelIndex index = list ? list->Model().index(row, 0) : QModelIndex();
  if (!index.isValid() || !(list->Model().flags(index) & Qt::ItemIsEditable)) return false;
  detail::IconViewParts& parts = detail::IconViewParts::Of(*list);
  // The row must be in view first, since the editor opens over the item's place on screen.
  parts.Current().scrollTo(index);
  parts.Current().edit(index);
  // The view may decline to open an editor, so the delegate is asked whether one is really open.
  return parts.CurrentLabels().IsEditing();
}

bool IconListView::IsEditingLabel() const {
  detail::ListViewWidget* list = ListWidgetOf(*this);
  detail::IconViewParts* parts = list ? detail::IconViewParts::Find(*list) : nullptr;
  return parts && parts->CurrentLabels().IsEditing();
}

void IconListView::EndEditLabel(bool keep) {
  if (detail::IconViewParts* parts = PartsOf(*this)) parts->CurrentLabels().EndEditing(keep);
}

void IconListView::EnableToolTips(bool enable) {
  if (detail::IconViewParts* parts = PartsOf(*this)) parts->Tiles().toolTips = enable;
}

bool IconListView::AreToolTipsEnabled() const {
  detail::ListViewWidget* list = ListWidgetOf(*this);
  detail::IconViewParts* parts = list ? detail::IconViewParts::Find(*list) : nullptr;
  // Without a widget or its parts, tooltips count as enabled.
  return !parts || parts->Tiles().toolTips;
}

}  // namespace ui
