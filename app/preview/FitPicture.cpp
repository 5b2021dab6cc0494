/*
 * Picks the limiting side by comparing cross products in 64-bit integers, which avoids both
 * rounding and 32-bit overflow, and only then scales in floating point.
 */
#include "app/preview/FitPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

ui::Rect FitPicture(ui::Size picture, ui::Size box, double factor) {
  const int64_t w = std::max(picture.cx, 1);
  const int64_t h = std::max(picture.cy, 1);
  const int64_t boxWidth = box.cx;
  const int64_t boxHeight = box.cy;
  double width;
  double height;
  if (boxWidth * h <= boxHeight * w) {  // the width limits the scale
    width = double(boxWidth) * factor;
    height = double(h) * double(boxWidth) / double(w) * factor;
  } else {
    // A 3000 x 4000 picture in a 60 x 45 box comes here, as 240000 > 135000: height 45, width
    // 33.75, x = trunc(26.25) / 2 = 13, giving {13, 0, 46, 45}.
    height = double(boxHeight) * factor;
    width = double(w) * double(boxHeight) / double(h) * factor;
  }
  const int x = int(std::trunc(double(boxWidth) - width)) / 2;
  const int y = int(std::trunc(double(boxHeight) - height)) / 2;
  return {x, y, x + std::max(int(width), 1), y + std::max(int(height), 1)};
}
