#pragma once
// The widget of a list view control: the rows in a ListModel, shown by a report view (a QTreeView
// without tree decoration). A tile view of the same model (a QListView in icon mode sharing the
// model and the selection model) belongs beside it, shown in the report view's place.
#include <QAbstractTableModel>
#include <QTreeView>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/Dialog.h"
#include "app/ui/Picture.h"

namespace ui::detail {

// The large pictures of a row, for a tile view.
inline constexpr int kNormalImageRole = Qt::UserRole + 1;

class ListModel : public QAbstractTableModel {
 public:
  struct Column {
    QString title;
    Qt::Alignment alignment;
  };
  struct Row {
    std::vector<QString> texts;  // by column; missing columns are empty
    int image = -1;
    bool checked = false;
    std::uintptr_t data = 0;  // the owner's value for the row
  };

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  int InsertColumn(int column, const QString& title, Qt::Alignment alignment);
  // The texts by column from column 0; those of columns the list does not have are dropped.
  int InsertRow(int row, std::vector<QString> texts, int image, bool checked = false);
  // Appends a row that the views are told of only by TellAppended, all such rows at once: filling a
  // list that does not redraw costs the views one insertion, not one per row.
  int AppendUntold(std::vector<QString> texts, int image, bool checked);
  void TellAppended();
  int RowCountWithUntold() const { return int(m_rows.size() + m_untold.size()); }
  bool RemoveRow(int row);
  void RemoveAllRows();
  void Reserve(int count) { m_rows.reserve(size_t(count)); }
  bool SetText(int row, int column, const QString& text);
  QString Text(int row, int column) const;
  bool SetImage(int row, int image);
  bool SetRowData(int row, std::uintptr_t data);
  std::uintptr_t RowData(int row) const;
  bool SetChecked(int row, bool checked);
  bool IsChecked(int row) const;
  void SetCheckBoxes(bool on);
  bool HasCheckBoxes() const { return m_bCheckBoxes; }
  // The text of column 0 can be edited in place (LVS_EDITLABELS).
  void SetEditableLabels(bool on) { m_bEditableLabels = on; }
  void SetImages(int which, const ImageList* images);

 private:
  bool IsRow(int row) const { return row >= 0 && row < int(m_rows.size()); }
  Row MakeRow(std::vector<QString> texts, int image, bool checked) const;

  std::vector<Column> m_columns;
  std::vector<Row> m_rows;
  std::vector<Row> m_untold;  // appended, not yet told to the views
  bool m_bCheckBoxes = false;
  bool m_bEditableLabels = false;
  std::optional<ImageList> m_smallImages;
  std::optional<ImageList> m_normalImages;
};

class ListViewWidget : public QWidget {
 public:
  ListViewWidget(unsigned style, QWidget* parent);

  // The model, once the views know every row appended to it.
  ListModel& Model() {
    m_model.TellAppended();
    return m_model;
  }
  // Appends a row that the views hear of at the next use of Model().
  int AppendUntold(std::vector<QString> texts, int image, bool checked) {
    return m_model.AppendUntold(std::move(texts), image, checked);
  }
  int RowCountWithUntold() const { return m_model.RowCountWithUntold(); }
  QTreeView& Report() { return *m_report; }
  void SetFullRowSelect(bool on);
  void SetColumnWidth(int column, int width) { m_report->setColumnWidth(column, width); }
  // Where the list's notifications go: the dialog and the control's id.
  void Notify(NotifyCode code, int item, QPoint point = QPoint());

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  ListModel m_model;
  QTreeView* m_report;
};

}  // namespace ui::detail
