/*
 * Draws on one of two targets through the same calls: an image the canvas owns, or a control's
 * painter it only borrows. Paint picks the target, and the drawing methods pass it their work as a
 * lambda. Only a canvas with its own image can hand back a picture.
 */
#include "app/ui/Canvas.h"

#include <QPainter>

#include "app/ui/CanvasAccess.h"
#include "app/ui/QtAccess.h"

namespace ui {

namespace detail {

struct CanvasData {
  QImage image;  // the picture of a memory canvas; null for a control's
  QPainter* painter;
  Size size;
};

}  // namespace detail

namespace {

QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

}  // namespace

Canvas::Canvas(Size size) : m_data(std::make_unique<detail::CanvasData>()) {
  // A QImage with a side of 0 would be null and could not be painted on, so each side is at least
  // 1 pixel. GetSize still answers the size asked for.
  m_data->image = QImage(std::max(size.cx, 1), std::max(size.cy, 1), QImage::Format_RGB32);
  m_data->image.fill(Qt::white);
  m_data->painter = nullptr;
  m_data->size = size;
}

Canvas::Canvas(std::unique_ptr<detail::CanvasData> data) : m_data(std::move(data)) {}

Canvas::~Canvas() = default;

// The painter is kept by address and not owned, so it must stay active for as long as the canvas
// draws.
Canvas CanvasAccess::OverPainter(QPainter& painter, QSize size) {
  return Canvas(std::make_unique<detail::CanvasData>(detail::CanvasData{QImage(), &painter, {size.width(), size.height()}}));
}

Size Canvas::GetSize() const { return m_data->size; }

namespace {

// Each drawing call paints through a painter of its own on a memory canvas, so that the picture is
// complete between calls.
template <class Draw>
void Paint(detail::CanvasData& data, Draw&& draw) {
  // A borrowed painter is used as it is and not ended here, so the control can go on painting with
  // it.
  if (data.painter) {
    draw(*data.painter);
    return;
  }
  QPainter painter(&data.image);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  draw(painter);
}

}  // namespace

void Canvas::FillRect(const Rect& rect, COLORREF fill) {
  Paint(*m_data, [&](QPainter& painter) { painter.fillRect(ToQRect(rect), ToQColor(fill)); });
}

void Canvas::Rectangle(const Rect& rect, COLORREF fill, COLORREF pen) {
  Paint(*m_data, [&](QPainter& painter) {
    painter.fillRect(ToQRect(rect), ToQColor(fill));
    // An empty rectangle gets no border, since the subtraction below would make its sides
    // negative.
    if (rect.Width() < 1 || rect.Height() < 1) return;
    painter.setPen(QPen(ToQColor(pen), 0));
    painter.setBrush(Qt::NoBrush);
    // Qt draws the right and bottom lines one pixel beyond the given width and height. For a 60 by
    // 45 tile, 59 by 44 puts them on its last column and row.
    painter.drawRect(QRect(rect.left, rect.top, rect.Width() - 1, rect.Height() - 1));
  });
}

void Canvas::DrawPicture(const Picture& picture, Point point) {
  if (picture.IsNull()) return;
  Paint(*m_data, [&](QPainter& painter) { painter.drawImage(QPoint(point.x, point.y), PictureAccess::Image(picture)); });
}

void Canvas::DrawPicture(const Picture& picture, const Rect& rect) {
  if (picture.IsNull() || rect.Width() < 1 || rect.Height() < 1) return;
  Paint(*m_data, [&](QPainter& painter) {
    // Paint sets this hint only on its own painter; a control's painter needs it here for smooth
    // scaling.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(ToQRect(rect), PictureAccess::Image(picture));
  });
}

Picture Canvas::GetPicture() const {
  if (m_data->painter) return {};
  // The copy owns its pixels, so a canvas reused for the next picture leaves this one unchanged.
  return PictureAccess::FromImage(m_data->image.copy());
}

}  // namespace ui
