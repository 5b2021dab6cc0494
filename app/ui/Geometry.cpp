/*
 * Integer scaling with rounding, and the conversion from dialog units to pixels built on it.
 */
#include <cstdint>
#include <cstdlib>

#include "app/ui/DialogTemplate.h"
#include "app/ui/Types.h"

namespace ui {

// Rounds halves away from zero: -7 * 1 / 2 gives (7 + 1) / 2 = 4, then -4. A zero divisor gives
// -1.
int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  const int64_t product = int64_t(a) * b;
  const int64_t half = std::llabs(c) / 2;
  const bool negative = (product < 0) != (c < 0);
  const int64_t quotient = (std::llabs(product) + half) / std::llabs(c);
  return int(negative ? -quotient : quotient);
}

Rect DialogUnitsToPixels(int x, int y, int cx, int cy) {
  const int left = MulDiv(x, kDialogBaseUnitX, 4);
  const int top = MulDiv(y, kDialogBaseUnitY, 8);
  return {left, top, left + MulDiv(cx, kDialogBaseUnitX, 4), top + MulDiv(cy, kDialogBaseUnitY, 8)};
}

}  // namespace ui
