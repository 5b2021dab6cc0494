/*
 * Keeps a flag beside Qt's stack of override cursors, so that repeated requests push or pop
 * nothing.
 */
#include "app/ui/WaitCursor.h"

#include <QApplication>

namespace ui {

namespace {
bool g_bWaitCursor = false;
}

void SetWaitCursor(bool on) {
  if (on == g_bWaitCursor) return;
  g_bWaitCursor = on;
  if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
  else QApplication::restoreOverrideCursor();
}

bool IsWaitCursorOn() { return g_bWaitCursor; }

}  // namespace ui
