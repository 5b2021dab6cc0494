/*
 * Passes a slider's actions and releases on to two handlers, translating toolkit actions into
 * scroll codes. OnAttach finds the slider through the parent dialog and connects it; the handlers
 * are looked up at each event, so they may be set before or after attaching.
 */
#include "app/ui/TrackBar.h"

#include <QSlider>

#include "app/ui/HandlerGuard.h"
#include "app/ui/QtAccess.h"

namespace ui {

namespace {

const char kTrackBarHook[] = "halvomendTrackBar";

int ScrollCode(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return TB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return TB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return TB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return TB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return TB_TOP;
    case QAbstractSlider::SliderToMaximum: return TB_BOTTOM;
    // Among others a drag of the thumb, SliderMove, ends up here.
    default: return TB_THUMBTRACK;
  }
}

QSlider* SliderOf(const Control& control) {
  Dialog* dialog = control.GetParent();
  return dialog ? qobject_cast<QSlider*>(ItemWidgetOf(*dialog, control.GetDlgCtrlID())) : nullptr;
}

}  // namespace

TrackBar::~TrackBar() {
  // The connected lambdas hold this object's address, so the hook must go while the slider lives
  // on. If the slider is already gone, it took the hook with it.
  if (QSlider* slider = SliderOf(*this)) {
    if (QObject* hook = slider->findChild<QObject*>(QLatin1String(kTrackBarHook), Qt::FindDirectChildrenOnly)) delete hook;
  }
}

void TrackBar::SetScrollHandler(std::function<void(int, int)> handler) { m_scroll = std::move(handler); }

void TrackBar::SetReleaseHandler(std::function<void()> handler) { m_release = std::move(handler); }

// The connections live in a hook object on the slider, so that they go with this object or with
// the slider, whichever goes first.
void TrackBar::OnAttach() {
  QSlider* slider = SliderOf(*this);
  if (!slider) return;
  // Attaching again replaces the old hook, so one action is not reported twice; deleting null does
  // nothing.
  delete slider->findChild<QObject*>(QLatin1String(kTrackBarHook), Qt::FindDirectChildrenOnly);
  auto* hook = new QObject(slider);
  hook->setObjectName(QLatin1String(kTrackBarHook));
  QObject::connect(slider, &QAbstractSlider::actionTriggered, hook, [this, slider](int action) {
    // At this signal sliderPosition() already has the new place, while value() may still hold the
    // old one.
    if (m_scroll) detail::Guard([&] { m_scroll(ScrollCode(action), slider->sliderPosition()); });
  });
  QObject::connect(slider, &QAbstractSlider::sliderReleased, hook, [this] {
    if (m_release) detail::Guard([&] { m_release(); });
  });
}

}  // namespace ui
