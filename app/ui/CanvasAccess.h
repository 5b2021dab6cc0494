#pragma once
// A canvas over a painter that is painting a widget, for the layer's own sources.
#include <QPainter>

#include "app/ui/Canvas.h"

namespace ui {

struct CanvasAccess {
  static Canvas OverPainter(QPainter& painter, QSize size);
};

}  // namespace ui
