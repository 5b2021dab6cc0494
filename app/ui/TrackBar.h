#pragma once
// A slider that tells its dialog how the user moves it: each move of the thumb by drag, key or
// click (WM_HSCROLL with its code), and the release of the mouse after a drag (NM_RELEASEDCAPTURE).
#include <functional>

#include "app/ui/Controls.h"

namespace ui {

// Scroll codes.
inline constexpr int TB_LINEUP = 0;
inline constexpr int TB_LINEDOWN = 1;
inline constexpr int TB_PAGEUP = 2;
inline constexpr int TB_PAGEDOWN = 3;
inline constexpr int TB_THUMBTRACK = 5;     // the thumb is being dragged
inline constexpr int TB_TOP = 6;
inline constexpr int TB_BOTTOM = 7;

class TrackBar : public Slider {
 public:
  ~TrackBar() override;
  // position: where the thumb is now.
  void SetScrollHandler(std::function<void(int code, int position)> handler);
  void SetReleaseHandler(std::function<void()> handler);

 protected:
  void OnAttach() override;

 private:
  std::function<void(int, int)> m_scroll;
  std::function<void()> m_release;
};

}  // namespace ui
