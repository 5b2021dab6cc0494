/*
 * Holds the rows of a list view in a flat table model and shows them in a tree view that fills the
 * widget. Changes enter through the model's methods, which wrap them in Qt's begin and end calls
 * or emit dataChanged, so that views and selection stay in step. The widget listens to the model,
 * the selection and the mouse signals and passes them to the enclosing dialog as notifications.
 * Rows can also be appended without telling the views; they wait in a second list until
 * TellAppended moves them over, and the row methods other than AppendUntold and RowCountWithUntold
 * do not see them before that.
 */
#include "app/ui/ListViewWidget.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>

#include <iterator>

#include "app/ui/DialogTemplate.h"
#include "app/ui/DialogWidget.h"
#include "app/ui/ListView.h"
#include "app/ui/QtAccess.h"

namespace ui::detail {

// The table is flat: a valid parent is a cell, and cells have no children.
int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int ListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !IsRow(index.row())) return {};
  const Row& row = m_rows[size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return Text(index.row(), index.column());
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(m_columns[size_t(index.column())].alignment | Qt::AlignVCenter);
    case Qt::CheckStateRole:
      // Without check boxes the role must stay empty, since any valid state would make the view
      // draw a box.
      if (index.column() == 0 && m_bCheckBoxes) return row.checked ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::DecorationRole:
    case kNormalImageRole: {
      const std::optional<ImageList>& images = role == Qt::DecorationRole ? m_smallImages : m_normalImages;
      if (index.column() != 0 || !images) return {};
      const QPixmap* image = PictureAccess::ImageAt(*images, row.image);
      return image ? QVariant(*image) : QVariant();
    }
    default:
      return {};
  }
}

bool ListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only the tick of column 0 is written through this path, as when the user clicks the box; other
  // roles and columns are refused.
  if (role != Qt::CheckStateRole || index.column() != 0) return false;
  return SetChecked(index.row(), value.toInt() == Qt::Checked);
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (index.column() == 0 && m_bCheckBoxes) flags |= Qt::ItemIsUserCheckable;
  if (index.column() == 0 && m_bEditableLabels) flags |= Qt::ItemIsEditable;
  return flags;
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= int(m_columns.size())) return {};
  if (role == Qt::DisplayRole) return m_columns[size_t(section)].title;
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(m_columns[size_t(section)].alignment | Qt::AlignVCenter);
  return {};
}

int ListModel::InsertColumn(int column, const QString& title, Qt::Alignment alignment) {
  // A column beyond the end is appended and a negative one goes to the front; the caller gets the
  // index really used.
  column = std::clamp(column, 0, int(m_columns.size()));
  beginInsertColumns(QModelIndex(), column, column);
  m_columns.insert(m_columns.begin() + column, {title, alignment});
  for (Row& row : m_rows) {
    // Texts from this column on move right: {a, b, c} with a column inserted at 1 becomes {a, "",
    // b, c}. Shorter rows need no change, as Text reads a missing entry as empty.
    if (size_t(column) < row.texts.size()) row.texts.insert(row.texts.begin() + column, QString());
  }
  endInsertColumns();
  return column;
}

// Column 0 exists before any column is inserted.
ListModel::Row ListModel::MakeRow(std::vector<QString> texts, int image, bool checked) const {
  // At least one text is kept even with no columns. Surplus texts are cut, so {a, b, c} in a list
  // of two columns keeps {a, b}; too few are not padded.
  const size_t columns = std::max<size_t>(m_columns.size(), 1);
  if (texts.size() > columns) texts.resize(columns);
  return Row{std::move(texts), image, checked, 0};
}

int ListModel::InsertRow(int row, std::vector<QString> texts, int image, bool checked) {
  if (row < 0) return -1;
  // Pending rows come first, so that the index counts them: with 3 known and 2 pending rows,
  // inserting at 10 is clamped to 5.
  TellAppended();
  row = std::min(row, int(m_rows.size()));
  beginInsertRows(QModelIndex(), row, row);
  m_rows.insert(m_rows.begin() + row, MakeRow(std::move(texts), image, checked));
  endInsertRows();
  return row;
}

int ListModel::AppendUntold(std::vector<QString> texts, int image, bool checked) {
  m_untold.push_back(MakeRow(std::move(texts), image, checked));
  // The index the row will have once it is told: 10 known rows and 2 pending ones, this one
  // included, give 11. It holds only because InsertRow tells the pending rows before it inserts.
  return RowCountWithUntold() - 1;
}

void ListModel::TellAppended() {
  // Qt needs a range of at least one row, so nothing is announced when nothing is pending.
  if (m_untold.empty()) return;
  const int first = int(m_rows.size());
  // The range includes its last row: 3 known and 2 pending rows announce 3 to 4.
  beginInsertRows(QModelIndex(), first, first + int(m_untold.size()) - 1);
  m_rows.insert(m_rows.end(), std::make_move_iterator(m_untold.begin()), std::make_move_iterator(m_untold.end()));
  // Must come before endInsertRows, whose signal may lead a listener back here through Model();
  // rows still in the list would then be inserted twice.
  m_untold.clear();
  endInsertRows();
}

bool ListModel::RemoveRow(int row) {
  if (!IsRow(row)) return false;
  beginRemoveRows(QModelIndex(), row, row);
  m_rows.erase(m_rows.begin() + row);
  endRemoveRows();
  return true;
}

void ListModel::RemoveAllRows() {
  // A reset makes the selection model forget its selection without a selectionChanged signal, so
  // the dialog hears of no deselected rows. Pending rows are not touched here; callers that come
  // through Model() have had them announced first.
  beginResetModel();
  m_rows.clear();
  endResetModel();
}

bool ListModel::SetText(int row, int column, const QString& text) {
  if (!IsRow(row) || column < 0 || column >= int(m_columns.size())) return false;
  std::vector<QString>& texts = m_rows[size_t(row)].texts;
  // Rows store only as many texts as they need: setting column 3 of a row with one text grows it
  // to four, the gap being empty.
  if (size_t(column) >= texts.size()) texts.resize(size_t(column) + 1);
  texts[size_t(column)] = text;
  emit dataChanged(index(row, column), index(row, column), {Qt::DisplayRole});
  return true;
}

QString ListModel::Text(int row, int column) const {
  if (!IsRow(row) || column < 0) return {};
  const std::vector<QString>& texts = m_rows[size_t(row)].texts;
  return size_t(column) < texts.size() ? texts[size_t(column)] : QString();
}

bool ListModel::SetImage(int row, int image) {
  if (!IsRow(row)) return false;
  m_rows[size_t(row)].image = image;
  emit dataChanged(index(row, 0), index(row, 0), {Qt::DecorationRole, kNormalImageRole});
  return true;
}

bool ListModel::SetRowData(int row, std::uintptr_t data) {
  if (!IsRow(row)) return false;
  // No dataChanged, because no role shows this value.
  m_rows[size_t(row)].data = data;
  return true;
}

std::uintptr_t ListModel::RowData(int row) const { return IsRow(row) ? m_rows[size_t(row)].data : 0; }

bool ListModel::SetChecked(int row, bool checked) {
  if (!IsRow(row)) return false;
  Row& r = m_rows[size_t(row)];
  // Setting the same tick again succeeds silently, so the dialog gets no ItemChanged for it.
  if (r.checked == checked) return true;
  r.checked = checked;
  emit dataChanged(index(row, 0), index(row, 0), {Qt::CheckStateRole});
  return true;
}

bool ListModel::IsChecked(int row) const { return IsRow(row) && m_rows[size_t(row)].checked; }

void ListModel::SetCheckBoxes(bool on) {
  // The reset below costs the views their selection, so an unchanged setting must not reach it.
  if (on == m_bCheckBoxes) return;
  beginResetModel();
  m_bCheckBoxes = on;
  endResetModel();
}

void ListModel::SetImages(int which, const ImageList* images) {
  std::optional<ImageList>& list = which == LVSIL_SMALL ? m_smallImages : m_normalImages;
  list.reset();
  if (images) list = *images;
  if (!m_rows.empty()) emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, 0), {Qt::DecorationRole});
}

ListViewWidget::ListViewWidget(unsigned style, QWidget* parent) : QWidget(parent), m_report(new QTreeView(this)) {
  m_model.SetEditableLabels(style & LVS_EDITLABELS);
  // Must precede the connection to selectionModel() below, because setModel gives the view a new
  // selection model.
  m_report->setModel(&m_model);
  m_report->setRootIsDecorated(false);
  m_report->setItemsExpandable(false);
  m_report->setUniformRowHeights(true);
  m_report->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_report->setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                                     : QAbstractItemView::ExtendedSelection);
  m_report->setSelectionBehavior(QAbstractItemView::SelectItems);
  m_report->setIconSize(QSize(16, 16));
  m_report->setFrameShape((style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
  m_report->setContextMenuPolicy(Qt::CustomContextMenu);
  m_report->header()->setStretchLastSection(false);
  m_report->header()->setSectionsMovable(false);
  m_report->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setFocusProxy(m_report);

  connect(&m_model, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& first, const QModelIndex& last, const QList<int>& roles) {
            // Of the data changes only ticks are passed on; new texts and pictures change without
            // a notification.
            if (!roles.contains(Qt::CheckStateRole)) return;
            for (int row = first.row(); row <= last.row(); ++row) Notify(NotifyCode::ItemChanged, row);
          });
  connect(m_report->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection& deselected) {
            // Rows that lost the selection are told first: moving it from row 2 to row 5 sends
            // ItemChanged for 2, then for 5. A range spanning several columns still counts each
            // row once.
            for (const QItemSelection& change : {deselected, selected}) {
              for (const QItemSelectionRange& range : change) {
                for (int row = range.top(); row <= range.bottom(); ++row) Notify(NotifyCode::ItemChanged, row);
              }
            }
          });
  connect(m_report, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { Notify(NotifyCode::DoubleClick, index.row()); });
  connect(m_report, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
    const QModelIndex index = m_report->indexAt(position);
    // The position arrives in viewport coordinates, which start below the header, and is mapped to
    // this widget. A click on empty space sends -1 as the row.
    Notify(NotifyCode::RightClick, index.isValid() ? index.row() : -1,
           m_report->viewport()->mapTo(this, position));
  });
}

void ListViewWidget::SetFullRowSelect(bool on) {
  // ListView::GetExtendedStyle reads the full row flag back from this selection behavior.
  m_report->setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  m_report->setAllColumnsShowFocus(on);
}

void ListViewWidget::Notify(NotifyCode code, int item, QPoint point) {
  DialogWidget* dialog = DialogWidgetAround(this);
  const int id = dialog ? dialog->IdOf(this) : 0;
  // Dialog and id are looked up at each call; without a dialog around the list, or with id 0, the
  // notification is dropped.
  if (!dialog || !id) return;
  const Notification notification{code, item, {point.x(), point.y()}};
  dialog->Dispatch([&](Dialog& d) { d.OnNotify(id, notification); });
}

void ListViewWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the report view, so it is fitted to the widget by hand at each resize.
  m_report->setGeometry(rect());
}

void ListViewWidget::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  m_report->setFocus(event->reason());
}

}  // namespace ui::detail
