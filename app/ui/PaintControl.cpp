/*
 * Connects a control object to the Qt widget it draws on, through a hook that is a child of the
 * widget and filters its events. Paint, show and hide events and the hook's timers become calls of
 * the control's virtual methods. Control and widget may go in either order, so the control looks
 * the hook up afresh each time, and the hook drops its pointer when the control goes first.
 */
#include "app/ui/PaintControl.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <map>

#include "app/ui/CanvasAccess.h"
#include "app/ui/HandlerGuard.h"
#include "app/ui/QtAccess.h"

namespace ui {

namespace detail {

// Lives on the control's widget and goes with it; forgets the control object when that goes first.
class PaintHook : public QObject {
 public:
  PaintHook(QWidget& widget, PaintControl& control) : QObject(&widget), m_control(&control) {
    widget.installEventFilter(this);
  }

  void SetTimer(int id, int milliseconds) {
    // The first use of an id inserts a null entry. The timer is connected only when it is made, so
    // setting it again restarts it without doubling its ticks.
    QTimer*& timer = m_timers[id];
    if (!timer) {
      timer = new QTimer(this);
      connect(timer, &QTimer::timeout, this, [this, id] {
        if (m_control) Guard([&] { m_control->OnTimer(id); });
      });
    }
    timer->start(milliseconds);
  }

  void KillTimer(int id) {
    const auto timer = m_timers.find(id);
    if (timer == m_timers.end()) return;
    timer->second->stop();
    // OnTimer may kill its own timer, which must not be deleted while its signal is still being
    // delivered.
    timer->second->deleteLater();
    m_timers.erase(timer);
  }

  void Forget() {
    m_control = nullptr;
    // The timers stay in the map, so after a Rebind SetTimer can start them again for the new
    // control.
    for (auto& [id, timer] : m_timers) timer->stop();
  }

  void Rebind(PaintControl& owner) { m_control = &owner; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!m_control || watched != parent()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
      case QEvent::Paint: {
        // The control's drawing first; the widget then draws its frame over it.
        QPainter painter(widget);
        // Canvas and painter are both gone when this block ends, before the widget starts its own
        // painting; Qt allows one active painter on a widget at a time.
        Canvas canvas = CanvasAccess::OverPainter(painter, widget->size());
        Guard([&] { m_control->OnPaint(canvas); });
        return false;
      }
      case QEvent::Show:
      case QEvent::Hide: {
        const bool shown = event->type() == QEvent::Show;
        Guard([&] { m_control->OnShowWindow(shown); });
        return false;
      }
      default:
        return false;
    }
  }

 private:
  PaintControl* m_control;
  std::map<int, QTimer*> m_timers;
};

}  // namespace detail

PaintControl::PaintControl() = default;

PaintControl::~PaintControl() {
  // From here on the virtual methods must not be called, though the widget may live on.
  if (detail::PaintHook* hook = Hook()) hook->Forget();
}

detail::PaintHook* PaintControl::Hook() const {
  QWidget* widget = m_dialog ? ItemWidgetOf(*m_dialog, m_id) : nullptr;
  if (!widget) return nullptr;
  for (QObject* child : widget->children()) {
    // PaintHook has no Q_OBJECT macro, so qobject_cast could not tell it from other children.
    if (auto* hook = dynamic_cast<detail::PaintHook*>(child)) return hook;
  }
  return nullptr;
}

void PaintControl::OnAttach() {
  QWidget* widget = ItemWidgetOf(*m_dialog, m_id);
  // A widget hooked earlier keeps its one hook; a second would paint and report everything twice.
  if (detail::PaintHook* hook = Hook()) hook->Rebind(*this);
  else new detail::PaintHook(*widget, *this);
}

void PaintControl::Invalidate() {
  // Only schedules a paint, and Qt merges several requests into one.
  if (QWidget* widget = m_dialog ? ItemWidgetOf(*m_dialog, m_id) : nullptr) widget->update();
}

Size PaintControl::GetWindowSize() const {
  QWidget* widget = m_dialog ? ItemWidgetOf(*m_dialog, m_id) : nullptr;
  return widget ? Size{widget->width(), widget->height()} : Size();
}

bool PaintControl::IsWindowVisible() const {
  QWidget* widget = m_dialog ? ItemWidgetOf(*m_dialog, m_id) : nullptr;
  return widget && widget->isVisible();
}

void PaintControl::SetTimer(int id, int milliseconds) {
  if (detail::PaintHook* hook = Hook()) hook->SetTimer(id, milliseconds);
}

void PaintControl::KillTimer(int id) {
  if (detail::PaintHook* hook = Hook()) hook->KillTimer(id);
}

void PaintControl::OnPaint(Canvas&) {}

void PaintControl::OnTimer(int) {}

void PaintControl::OnShowWindow(bool) {}

}  // namespace ui
