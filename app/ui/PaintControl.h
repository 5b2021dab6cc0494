#pragma once
// A static control that the dialog's code draws itself (a subclassed static): OnPaint draws it
// whenever it needs drawing, over whatever frame its template gives it, and Invalidate asks for
// that. It hears of being shown and hidden (also with its dialog), and has timers of its own.
#include <memory>

#include "app/ui/Canvas.h"
#include "app/ui/Dialog.h"

namespace ui {

namespace detail {
class PaintHook;
}

class PaintControl : public Control {
 public:
  PaintControl();
  ~PaintControl() override;

  void Invalidate();
  // The control's size, its frame included; 0 x 0 without a window.
  Size GetWindowSize() const;
  bool IsWindowVisible() const;

  // A repeating timer: OnTimer(id) every milliseconds until KillTimer; setting it again restarts it.
  void SetTimer(int id, int milliseconds);
  void KillTimer(int id);

 protected:
  void OnAttach() override;
  virtual void OnPaint(Canvas& canvas);
  virtual void OnTimer(int id);
  // The control, or its dialog, has been shown or hidden.
  virtual void OnShowWindow(bool show);

 private:
  friend class detail::PaintHook;
  detail::PaintHook* Hook() const;
};

}  // namespace ui
