/*
 * Drives progress bars, animations and sliders through their Qt widgets. No widget pointer is
 * stored: each call looks the widget up again by dialog and control id and casts it to the class
 * it expects. An unbound object, a dialog without a window or a control of another class therefore
 * makes a call do nothing, or answer false or 0.
 */
#include "app/ui/Controls.h"

#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QSlider>

#include "app/ui/QtAccess.h"

namespace ui {

namespace {

template <class Widget>
Widget* WidgetOf(const Control& control) {
  Dialog* dialog = control.GetParent();
  return dialog ? qobject_cast<Widget*>(ItemWidgetOf(*dialog, control.GetDlgCtrlID())) : nullptr;
}

QMovie* MovieOf(const Control& control) {
  auto* label = WidgetOf<QLabel>(control);
  return label ? label->movie() : nullptr;
}

}  // namespace

void ProgressBar::SetRange(int lower, int upper) {
  if (auto* bar = WidgetOf<QProgressBar>(*this)) bar->setRange(lower, upper);
}

void ProgressBar::SetPos(int position) {
  // QProgressBar ignores a value outside its range; clamped, 120 on a bar of 0 to 100 shows as
  // full.
  if (auto* bar = WidgetOf<QProgressBar>(*this)) bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
}

int ProgressBar::GetPos() const {
  auto* bar = WidgetOf<QProgressBar>(*this);
  return bar ? bar->value() : 0;
}

bool Animation::Open(int resourceId) {
  auto* label = WidgetOf<QLabel>(*this);
  if (!label) return false;
  auto* movie = new QMovie(QStringLiteral(":/program/avi/%1.gif").arg(resourceId), QByteArray(), label);
  // Checked before the old clip is deleted, so a failed Open leaves the current one in place.
  if (!movie->isValid()) {
    delete movie;
    return false;
  }
  delete label->movie();
  label->setMovie(movie);
  // Shows the first frame without starting the clip.
  movie->jumpToFrame(0);
  return true;
}

bool Animation::Play() {
  QMovie* movie = MovieOf(*this);
  if (!movie) return false;
  // A stop only pauses the clip on its frame; a play starts it again from the first.
  movie->stop();
  movie->start();
  return true;
}

bool Animation::Stop() {
  QMovie* movie = MovieOf(*this);
  if (!movie) return false;
  movie->setPaused(true);
  return true;
}

bool Animation::IsPlaying() const {
  const QMovie* movie = MovieOf(*this);
  // A clip paused by Stop is in the Paused state, so it does not count as playing.
  return movie && movie->state() == QMovie::Running;
}

void Slider::SetRange(int minimum, int maximum, bool redraw) {
  auto* slider = WidgetOf<QSlider>(*this);
  if (!slider) return;
  slider->setRange(minimum, maximum);
  if (redraw) slider->update();
}

void Slider::SetPos(int position) {
  if (auto* slider = WidgetOf<QSlider>(*this)) slider->setValue(position);
}

int Slider::GetPos() const {
  auto* slider = WidgetOf<QSlider>(*this);
  return slider ? slider->value() : 0;
}

}  // namespace ui
