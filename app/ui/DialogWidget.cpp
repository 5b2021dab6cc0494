/*
 * Builds a dialog's window from its template and turns toolkit events into calls of the dialog's
 * handlers. The constructor settles the window flags first, since the sizing in Build depends on
 * whether this is a window of its own; Build then sets caption, font and client size and creates
 * the controls inside the client widget. Clicks, timer ticks, moves, closing, showing and hiding
 * go out through Dispatch. Window sizes are worked out from the client size plus the menu bar's
 * height, and LayOut divides them again.
 */
#include "app/ui/DialogWidget.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QMenuBar>
#include <QTimer>

#include "app/ui/ControlWidgets.h"
#include "app/ui/Font.h"
#include "app/ui/QtAccess.h"

namespace ui::detail {

namespace {

const char kControlIdProperty[] = "halvomendControlId";

Qt::WindowFlags WindowFlags(unsigned style) {
  Qt::WindowFlags flags = (style & WS_EX_TOOLWINDOW) ? Qt::Tool : Qt::Dialog;
  // With this hint the toolkit adds no title bar buttons by itself, so only those the style asks
  // for appear.
  flags |= Qt::CustomizeWindowHint;
  if (style & WS_CAPTION) flags |= Qt::WindowTitleHint;
  else flags |= Qt::FramelessWindowHint;
  if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  return flags;
}

}  // namespace

DialogWidget::DialogWidget(Dialog& dialog, QWidget* parent)
    : QDialog(parent), m_dialog(&dialog), m_client(new QWidget(this)) {
  const DialogTemplate& dialogTemplate = dialog.GetTemplate();
  if (dialogTemplate.style & WS_CHILD) {
    // A QDialog is a window of its own even with a parent; plain widget flags place it inside the
    // parent instead.
    setWindowFlags(Qt::Widget);
  } else {
    setWindowFlags(WindowFlags(dialogTemplate.style));
    setSizeGripEnabled(false);
  }
  Build(dialogTemplate);
}

DialogWidget::~DialogWidget() = default;

void DialogWidget::Build(const DialogTemplate& dialogTemplate) {
  if (dialogTemplate.caption) setWindowTitle(ToQString(dialogTemplate.caption));
  if (dialogTemplate.fontFace) {
    // Points become pixels at the screen's resolution: 9 points at 96 dpi give 9 * 96 / 72 = 12.
    const int height = MulDiv(dialogTemplate.fontPoints, logicalDpiY(), 72);
    m_client->setFont(FontAccess::QtFont(Font(height, FW_NORMAL, dialogTemplate.fontFace)));
  }
  const Rect client = DialogUnitsToPixels(0, 0, dialogTemplate.cx, dialogTemplate.cy);
  SetClientSize(QSize(client.Width(), client.Height()));
  for (const ControlTemplate& control : dialogTemplate.controls) AddControl(control);
}

void DialogWidget::AddControl(const ControlTemplate& control) {
  QWidget* widget = CreateControlWidget(control, m_client);
  if (!widget) return;
  widget->setProperty(kControlIdProperty, control.id);
  // With a repeated id both widgets are listed, but Item finds the first, and emplace likewise
  // keeps the first kind.
  m_items.emplace_back(control.id, widget);
  m_kinds.emplace(control.id, control.kind);
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    const int id = control.id;
    connect(button, &QAbstractButton::clicked, this, [this, id] { Dispatch([id](Dialog& d) { d.OnCommand(id); }); });
  }
}

QWidget* DialogWidget::Item(int id) const {
  for (const auto& [itemId, widget] : m_items) {
    if (itemId == id) return widget;
  }
  return nullptr;
}

ControlKind DialogWidget::KindOf(int id) const {
  const auto kind = m_kinds.find(id);
  return kind == m_kinds.end() ? ControlKind::Static : kind->second;
}

// Climbs from the widget, which may be an inner part of a control, to the nearest ancestor marked
// with an id. A control of a child dialog nested in this one gives 0, because the innermost dialog
// around it is another.
int DialogWidget::IdOf(const QWidget* widget) const {
  for (const QWidget* w = widget; w && w != this; w = w->parentWidget()) {
    const QVariant id = w->property(kControlIdProperty);
    if (id.isValid()) return DialogWidgetAround(const_cast<QWidget*>(w)) == this ? id.toInt() : 0;
  }
  return 0;
}

int DialogWidget::MenuBarHeight() const { return m_menuBar ? m_menuBar->sizeHint().height() : 0; }

void DialogWidget::SetClientSize(QSize size) {
  const QSize window(size.width(), size.height() + MenuBarHeight());
  if (isWindow() && !(m_dialog && (m_dialog->GetTemplate().style & WS_THICKFRAME))) {
    setFixedSize(window);
  } else {
    resize(window);
  }
  // A hidden widget gets its resize event only when shown, so the layout is done here as well.
  LayOut();
}

void DialogWidget::LayOut() {
  const int barHeight = MenuBarHeight();
  if (m_menuBar) m_menuBar->setGeometry(0, 0, width(), barHeight);
  m_client->setGeometry(0, barHeight, width(), height() - barHeight);
}

void DialogWidget::SetMenuBar(QMenuBar* bar) {
  // Taken before the bar changes, so that the window grows or shrinks by the bar's height and the
  // client area keeps its size.
  const QSize client = m_client->size();
  if (m_menuBar && m_menuBar != bar) m_menuBar->setParent(nullptr);
  m_menuBar = bar;
  if (bar) {
    bar->setParent(this);
    bar->show();
  }
  SetClientSize(client);
}

void DialogWidget::SetTimer(int id, int milliseconds) {
  // A reference into the map: a new id gets its timer and connection here, a known id just
  // restarts with the new interval.
  QTimer*& timer = m_timers[id];
  if (!timer) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, id] { Dispatch([id](Dialog& d) { d.OnTimer(id); }); });
  }
  timer->start(milliseconds);
}

void DialogWidget::KillTimer(int id) {
  const auto timer = m_timers.find(id);
  if (timer == m_timers.end()) return;
  timer->second->stop();
  // The call may come from this timer's own OnTimer, so the object must outlive the signal being
  // delivered.
  timer->second->deleteLater();
  m_timers.erase(timer);
}

void DialogWidget::ForgetDialog() {
  m_dialog = nullptr;
  for (auto& [id, timer] : m_timers) timer->stop();
}

// Keys reach the dialog through the key hook (KeyDispatch.cpp); nothing falls through to QDialog's
// own Escape and Enter, which would close it behind the dialog's back.
void DialogWidget::keyPressEvent(QKeyEvent* event) { QWidget::keyPressEvent(event); }

void DialogWidget::closeEvent(QCloseEvent* event) {
  // The window stays open unless OnClose itself does something about it.
  event->ignore();
  Dispatch([](Dialog& d) { d.OnClose(); });
}

void DialogWidget::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  if (isWindow()) Dispatch([](Dialog& d) { d.OnMove(); });
}

void DialogWidget::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayOut();
}

bool DialogWidget::event(QEvent* event) {
  // These events follow the widget's own show and hide calls, also while its parent is hidden.
  if (event->type() == QEvent::ShowToParent) Dispatch([](Dialog& d) { d.OnShowWindow(true); });
  if (event->type() == QEvent::HideToParent) Dispatch([](Dialog& d) { d.OnShowWindow(false); });
  return QDialog::event(event);
}

DialogWidget* DialogWidgetAround(QWidget* widget) {
  // The top-level window is itself examined before the climb stops, so a dialog that owns this
  // window is not found.
  for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    if (auto* dialog = dynamic_cast<DialogWidget*>(w)) return dialog;
  }
  return nullptr;
}

}  // namespace ui::detail
