/*
 * Shows a list's rows as picture tiles in a second view over the report view's model and
 * selection, and edits row labels in either view. IconViewParts builds the delegates and the tile
 * view for one list and switches between the two views. An edit runs from createEditor through
 * setModelData, which only stores the text, to closeEditor, after which AskHandler puts the text
 * to the handler and writes it to the model if accepted. Double clicks and context menu requests
 * on tiles go on to the list widget.
 */
#include "app/ui/TileView.h"

#include <QEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QToolTip>
#include <QTreeView>
#include <QValidator>

#include "app/ui/ListViewWidget.h"

namespace ui::detail {

namespace {

// A cell of the icon view: the check box beside the 60 x 45 picture, two lines of label below.
constexpr QSize kTileCell(123, 96);
// A tile within its cell, the same for every row: the view takes one row's size for all of them
// (uniform sizes) and keeps it, so a size from the row's contents would hold whatever the first
// row showed when the view first asked, and cut every later label to it.
constexpr QSize kTile(kTileCell.width() - 6, kTileCell.height() - 14);

// Drops the characters as they are typed or pasted, and takes everything else.
class DropCharacters : public QValidator {
 public:
  DropCharacters(const QString& characters, QObject* parent) : QValidator(parent), m_characters(characters) {}

  State validate(QString& input, int& position) const override {
    // Going backwards keeps the indexes still to be visited valid after a removal. The cursor
    // steps back once for each character removed before it: with ":" forbidden, "a:b" and position
    // 3 become "ab" and position 2.
    for (qsizetype i = input.size(); i-- > 0;) {
      if (!m_characters.contains(input[i])) continue;
      input.remove(i, 1);
      if (i < position) --position;
    }
    return Acceptable;
  }

 private:
  QString m_characters;
};

}  // namespace

LabelDelegate::LabelDelegate(ListModel& model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

void LabelDelegate::InstallOn(QAbstractItemView& view, bool wholeView) {
  // Setting the delegate connects the view to closeEditor, and Qt runs slots in the order they
  // were connected, so this must stay ahead of the connect below.
  if (wholeView) view.setItemDelegate(this);
  else view.setItemDelegateForColumn(0, this);
  // After the view's own slot: the editor is gone when the handler is asked.
  connect(this, &QAbstractItemDelegate::closeEditor, this, [this] { AskHandler(); });
}

QWidget* LabelDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* edit = new QLineEdit(parent);
  edit->setValidator(new DropCharacters(m_forbidden, edit));
  m_editor = edit;
  // Text left from an earlier edit must not reach the handler when this one is cancelled.
  m_pending.reset();
  return edit;
}

void LabelDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* edit = qobject_cast<QLineEdit*>(editor)) edit->setText(m_model.Text(index.row(), 0));
}

void LabelDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
  // The model stays untouched here; the text waits in m_pending until AskHandler runs. Escape
  // never gets here, so nothing is pending after it.
  if (auto* edit = qobject_cast<QLineEdit*>(editor)) m_pending = Pending{index.row(), edit->text()};
}

void LabelDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
  QStyleOptionViewItem described = option;
  initStyleOption(&described, index);
  // The editor's parent is the viewport, and the viewport's parent is the view whose style lays
  // out the cell.
  const QWidget* view = editor->parentWidget() ? editor->parentWidget()->parentWidget() : nullptr;
  QStyle* style = view ? view->style() : editor->style();
  QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &described, view);
  // The style's text rectangle is only ever enlarged: to the height the editor asks for, and
  // sideways to the full width of the cell.
  text.setHeight(std::max(text.height(), editor->sizeHint().height()));
  text.setLeft(std::min(text.left(), option.rect.left()));
  text.setRight(std::max(text.right(), option.rect.right()));
  editor->setGeometry(text);
}

QRect LabelDelegate::PartRect(const QAbstractItemView& view, QStyle::SubElement part, const QModelIndex& index) const {
  QStyleOptionViewItem option;
  // A tile view fills in its own option, with its icon mode layout; for the report view the fields
  // that matter are set by hand. The virtual initStyleOption below then adds the row's contents,
  // so a TileDelegate also brings in its picture.
  if (const auto* tiles = dynamic_cast<const TileView*>(&view)) {
    tiles->DescribeTile(option);
  } else {
    option.initFrom(view.viewport());
    option.decorationSize = view.iconSize();
    option.showDecorationSelected = true;
  }
  option.rect = view.visualRect(index);
  initStyleOption(&option, index);
  return view.style()->subElementRect(part, &option, &view);
}

void LabelDelegate::EndEditing(bool keep) {
  QWidget* editor = m_editor;
  if (!editor) return;
  // Committing first makes the view call setModelData, so the text is already pending when
  // closeEditor leads to AskHandler.
  if (keep) emit commitData(editor);
  emit closeEditor(editor, keep ? QAbstractItemDelegate::NoHint : QAbstractItemDelegate::RevertModelCache);
}

void LabelDelegate::AskHandler() {
  // The view deletes a closed editor later, from the event loop, so the pointer is cleared here
  // for IsEditing to be false while the handler runs.
  m_editor = nullptr;
  if (!m_pending) return;
  const Pending pending = *m_pending;
  // Cleared before the handler is called, since a message box there runs events and a new edit
  // could begin meanwhile.
  m_pending.reset();
  if (m_handler && m_handler(pending.row, pending.text)) m_model.SetText(pending.row, 0, pending.text);
}

void TileDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  LabelDelegate::initStyleOption(option, index);
  const QVariant image = index.data(kNormalImageRole);
  option->icon = image.isValid() ? QIcon(image.value<QPixmap>()) : QIcon();
  // Set even for a row without an image, so that the picture's place stays reserved and labels
  // keep the same position in all tiles.
  option->features |= QStyleOptionViewItem::HasDecoration;
  option->decorationSize = kTileImageSize;
}

QSize TileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const { return kTile; }

TileView::TileView(ListViewWidget& list, TileDelegate& delegate) : QListView(&list), m_list(list) {
  setViewMode(QListView::IconMode);
  setMovement(QListView::Static);
  setResizeMode(QListView::Adjust);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setUniformItemSizes(true);
  setIconSize(kTileImageSize);
  setGridSize(kTileCell);
  setWordWrap(true);
  setTextElideMode(Qt::ElideMiddle);  // a long name keeps its extension in view
  // Clicks and keys start no edit by themselves; one has to be opened by a call.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setContextMenuPolicy(Qt::CustomContextMenu);
  QTreeView& report = list.Report();
  setFrameShape(report.frameShape());
  setSelectionMode(report.selectionMode());
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setModel(&list.Model());
  // Must follow setModel, which gives the view a fresh selection model of its own. Sharing the
  // report's keeps selection and current row common to both views.
  setSelectionModel(report.selectionModel());
  delegate.InstallOn(*this, true);
  setGeometry(list.rect());
  hide();
  // The view is no part of a layout: it lies over the whole list and follows its size through
  // eventFilter.
  list.installEventFilter(this);

  connect(this, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { m_list.Notify(NotifyCode::DoubleClick, index.row()); });
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
    const QModelIndex index = indexAt(position);
    // Row -1 stands for a request on empty space. The position is turned from viewport into list
    // widget coordinates.
    m_list.Notify(NotifyCode::RightClick, index.isValid() ? index.row() : -1, viewport()->mapTo(&m_list, position));
  });
}

bool TileView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QListView::viewportEvent(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const QString text = toolTips && toolTipText ? toolTipText(viewport()->mapTo(&m_list, help->pos())) : QString();
  if (text.isEmpty()) QToolTip::hideText();
  else QToolTip::showText(help->globalPos(), text, viewport());
  // Reported as handled even without a text, so that the base class does not show a tip from the
  // model instead.
  return true;
}

bool TileView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &m_list && event->type() == QEvent::Resize) setGeometry(m_list.rect());
  return QListView::eventFilter(watched, event);
}

IconViewParts* IconViewParts::Find(const ListViewWidget& list) {
  for (QObject* child : list.children()) {
    // The class has no Q_OBJECT macro, so qobject_cast cannot tell it apart.
    if (auto* parts = dynamic_cast<IconViewParts*>(child)) return parts;
  }
  return nullptr;
}

IconViewParts& IconViewParts::Of(ListViewWidget& list) {
  IconViewParts* parts = Find(list);
  // The constructor makes the new object a child of list, which owns it and lets Find see it next
  // time.
  return parts ? *parts : *new IconViewParts(list);
}

// Members are initialised in the order of their declaration, so m_tileLabels has to be declared
// before m_tiles, which takes it.
IconViewParts::IconViewParts(ListViewWidget& list)
    : QObject(&list),
      m_list(list),
      m_reportLabels(new LabelDelegate(list.Model(), this)),
      m_tileLabels(new TileDelegate(list.Model(), this)),
      m_tiles(new TileView(list, *m_tileLabels)) {
  m_reportLabels->InstallOn(list.Report(), false);
}

void IconViewParts::SetIconMode(bool on) {
  if (on == m_bIconMode) return;
  // Current() depends on the flag, so the old view is fetched before the change and the new one
  // after it.
  QAbstractItemView& from = Current();
  m_bIconMode = on;
  QAbstractItemView& to = Current();
  // Asked before the old view is hidden, because hiding a widget takes its focus away.
  const bool hadFocus = from.hasFocus();
  to.setUpdatesEnabled(from.updatesEnabled());
  to.show();
  from.hide();
  m_list.setFocusProxy(&to);
  if (hadFocus) to.setFocus(Qt::OtherFocusReason);
  if (to.currentIndex().isValid()) to.scrollTo(to.currentIndex());
}

QAbstractItemView& IconViewParts::Current() {
  if (m_bIconMode) return *m_tiles;
  return m_list.Report();
}

LabelDelegate& IconViewParts::CurrentLabels() {
  if (m_bIconMode) return *m_tileLabels;
  return *m_reportLabels;
}

}  // namespace ui::detail
