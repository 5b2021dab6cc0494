#pragma once
// Control objects for the controls that are more than a text: progress bars, animations and sliders.
// Each is bound to its control in the dialog's DoDataExchange (DDX_Control) and does nothing before.
#include "app/ui/Dialog.h"

namespace ui {

class ProgressBar : public Control {
 public:
  void SetRange(int lower, int upper);  // 0 to 100 until set
  void SetPos(int position);
  int GetPos() const;
};

// A looping animation of the program's own resources, played in its control.
class Animation : public Control {
 public:
  // The animation of the program's resource id (AVI 141); false when there is none.
  bool Open(int resourceId);
  // From the first frame to the last, repeating without end.
  bool Play();
  bool Stop();
  bool IsPlaying() const;
};

class Slider : public Control {
 public:
  void SetRange(int minimum, int maximum, bool redraw);
  void SetPos(int position);
  int GetPos() const;
};

}  // namespace ui
