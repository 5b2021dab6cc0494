#pragma once
// The widgets behind IconListView (IconListView.h), kept with the list view widget they extend:
// - TileView: the rows of the list's model as tiles in a grid of equal cells, a QListView in icon
//   mode over the same model and selection model as the report view, so that ticks and the current
//   row are the same in both. A tile is the row's large picture with the check box that the style
//   draws at its left and the label below.
// - LabelDelegate: edits the label of a row in place, in either view. The characters a name cannot
//   hold are dropped as they are typed or pasted; the new text goes into the row only when the
//   list's handler takes it, and the handler is asked only once the editor has closed, so that it
//   may show a message box. Escape (EndEditing(false)) closes the editor without asking.
// - IconViewParts: the above for one list, made on first use and owned by its list widget.
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

#include "app/ui/Types.h"

namespace ui::detail {

class ListModel;
class ListViewWidget;

inline constexpr QSize kTileImageSize(60, 45);

class LabelDelegate : public QStyledItemDelegate {
 public:
  LabelDelegate(ListModel& model, QObject* parent);

  void SetForbiddenCharacters(const QString& characters) { m_forbidden = characters; }
  void SetHandler(std::function<bool(int row, const QString& text)> handler) { m_handler = std::move(handler); }
  // Binds the delegate to a view: its column 0 in the report view, every tile in the icon view.
  void InstallOn(QAbstractItemView& view, bool wholeView);

  bool IsEditing() const { return m_editor; }
  // keep: as Enter (the handler is asked); otherwise as Escape.
  void EndEditing(bool keep);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // The rectangle of a part of the row's cell (the check box, the picture, the text) in the view's
  // viewport, as the style lays the cell out.
  QRect PartRect(const QAbstractItemView& view, QStyle::SubElement part, const QModelIndex& index) const;

 private:
  struct Pending {
    int row;
    QString text;
  };
  void AskHandler();

  ListModel& m_model;
  QString m_forbidden;
  std::function<bool(int, const QString&)> m_handler;
  mutable QPointer<QWidget> m_editor;
  mutable std::optional<Pending> m_pending;
};

// The tiles take their picture from the large images of the rows, above the label.
class TileDelegate : public LabelDelegate {
 public:
  using LabelDelegate::LabelDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

class TileView : public QListView {
 public:
  TileView(ListViewWidget& list, TileDelegate& delegate);

  // The text of the tool tip at a point of the list widget; none when it answers "" or is not set.
  std::function<QString(QPoint)> toolTipText;
  bool toolTips = true;

  // How the style lays a tile out.
  void DescribeTile(QStyleOptionViewItem& option) const { initViewItemOption(&option); }

 protected:
  bool viewportEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ListViewWidget& m_list;
};

class IconViewParts : public QObject {
 public:
  // The parts of list, made the first time they are asked for.
  static IconViewParts& Of(ListViewWidget& list);
  static IconViewParts* Find(const ListViewWidget& list);

  explicit IconViewParts(ListViewWidget& list);

  TileView& Tiles() { return *m_tiles; }
  LabelDelegate& ReportLabels() { return *m_reportLabels; }
  TileDelegate& TileLabels() { return *m_tileLabels; }
  bool IconMode() const { return m_bIconMode; }
  void SetIconMode(bool on);
  // The view shown now.
  QAbstractItemView& Current();
  LabelDelegate& CurrentLabels();

 private:
  ListViewWidget& m_list;
  LabelDelegate* m_reportLabels;
  TileDelegate* m_tileLabels;
  TileView* m_tiles;
  bool m_bIconMode = false;
};

}  // namespace ui::detail
