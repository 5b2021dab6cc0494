#pragma once
// Drawing in the dialogs' own terms: a canvas over a picture in memory (a memory DC with its
// bitmap) or, while a control paints itself (PaintControl.h), over the control. Rectangles are
// filled and framed, pictures drawn at their own size or stretched into a rectangle.
#include <memory>

#include "app/ui/Picture.h"
#include "app/ui/Types.h"

namespace ui {

namespace detail {
struct CanvasData;
}

class Canvas {
 public:
  // A canvas over a new white picture of that size.
  explicit Canvas(Size size);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  Size GetSize() const;
  void FillRect(const Rect& rect, COLORREF fill);
  // The rectangle filled, with a one-pixel frame of pen along its inside edges.
  void Rectangle(const Rect& rect, COLORREF fill, COLORREF pen);
  // At its own size, its top-left corner at the point.
  void DrawPicture(const Picture& picture, Point point);
  // Stretched (smoothly) into the rectangle.
  void DrawPicture(const Picture& picture, const Rect& rect);
  // A copy of the picture the canvas draws on; no picture for a control's canvas.
  Picture GetPicture() const;

 private:
  friend struct CanvasAccess;
  explicit Canvas(std::unique_ptr<detail::CanvasData> data);
  std::unique_ptr<detail::CanvasData> m_data;
};

}  // namespace ui
