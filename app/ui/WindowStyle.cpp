/*
 * Turns a dialog's widget into a child of another dialog or into a window of its own, and places,
 * restores and measures such windows. Each function fetches the widget anew and does nothing when
 * the dialog has none, except GetWorkArea, which then takes the primary screen. Both conversions
 * leave the widget hidden, so the caller has to show it.
 */
#include "app/ui/WindowStyle.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include "app/ui/DialogTemplate.h"
#include "app/ui/HandlerGuard.h"
#include "app/ui/QtAccess.h"

namespace ui {

namespace {

// Free to take any size: a dialog of a fixed-frame template was given a fixed one.
void UnfixSize(QWidget& widget) {
  widget.setMinimumSize(0, 0);
  widget.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

// Calls the handler at each resize of the client. The client owns the watch as its child, and the
// filter returns false so that the event still reaches the client. Each SetSizeHandler call adds
// another watch.
class SizeWatch : public QObject {
 public:
  SizeWatch(QWidget& client, std::function<void()> handler) : QObject(&client), m_handler(std::move(handler)) {
    client.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Resize && m_handler) detail::Guard(m_handler);
    return false;
  }

 private:
  std::function<void()> m_handler;
};

}  // namespace

void MakeChildWindow(Dialog& dialog, Dialog& host) {
  QWidget* window = DialogWidgetOf(dialog);
  QWidget* client = ClientWidgetOf(host);
  if (!window || !client) return;
  window->setParent(client, Qt::Widget);
  UnfixSize(*window);
  // An explicit hide keeps the child from appearing along with the host when that is shown.
  window->hide();
}

void MakeOwnWindow(Dialog& dialog, unsigned style, Dialog* owner) {
  QWidget* window = DialogWidgetOf(dialog);
  if (!window) return;
  // CustomizeWindowHint switches off the default title bar and buttons, leaving those the style
  // bits add below.
  Qt::WindowFlags flags = ((style & WS_EX_TOOLWINDOW) ? Qt::Tool : Qt::Window) | Qt::CustomizeWindowHint;
  if (style & WS_CAPTION) flags |= Qt::WindowTitleHint;
  else flags |= Qt::FramelessWindowHint;
  if (style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  // The owner may itself be a child dialog, so its top-level window is taken.
  QWidget* ownerWindow = owner && DialogWidgetOf(*owner) ? DialogWidgetOf(*owner)->window() : nullptr;
  window->setParent(ownerWindow, flags);
  if (style & WS_THICKFRAME) UnfixSize(*window);
  window->hide();
}

void PlaceWindow(Dialog& dialog, const Rect& frame) {
  QWidget* window = DialogWidgetOf(dialog);
  if (!window || !window->isWindow()) return;
  // move() places the outer frame but resize() sets the size inside it, so the decoration is
  // subtracted: a frame 400 wide with 10 of borders gives a widget 390 wide.
  const QSize decoration = window->frameGeometry().size() - window->size();
  window->move(frame.left, frame.top);
  window->resize(QSize(frame.Width(), frame.Height()) - decoration);
}

void ShowNormal(Dialog& dialog) {
  QWidget* window = DialogWidgetOf(dialog);
  if (window && window->isWindow() && window->isMaximized()) window->showNormal();
}

Rect GetWorkArea(const Dialog* dialog) {
  QWidget* window = dialog ? DialogWidgetOf(*dialog) : nullptr;
  QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect area = screen->availableGeometry();
  // QRect::right() is the last pixel inside, but Rect's right lies just outside: from 0 with width
  // 1920 it is 1920, not 1919.
  return {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

void SetSizeHandler(Dialog& dialog, std::function<void()> handler) {
  if (QWidget* client = ClientWidgetOf(dialog)) new SizeWatch(*client, std::move(handler));
}

}  // namespace ui
