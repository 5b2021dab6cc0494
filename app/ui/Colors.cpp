/*
 * Converts between packed COLORREF values and QColor, dropping any alpha, and answers the system
 * colours from the application's palette.
 */
#include <QApplication>
#include <QPalette>

#include "app/ui/QtAccess.h"

namespace ui {

QColor ToQColor(COLORREF color) { return QColor(int(GetRValue(color)), int(GetGValue(color)), int(GetBValue(color))); }

COLORREF ToColorRef(const QColor& color) { return RGB(unsigned(color.red()), unsigned(color.green()), unsigned(color.blue())); }

COLORREF GetSysColor(SystemColor which) {
  // Read afresh on each call, so a changed application palette shows in the next answer.
  const QPalette palette = QApplication::palette();
  switch (which) {
    case COLOR_WINDOW: return ToColorRef(palette.color(QPalette::Base));
    case COLOR_WINDOWTEXT: return ToColorRef(palette.color(QPalette::Text));
    case COLOR_BTNFACE: return ToColorRef(palette.color(QPalette::Window));
    case COLOR_BTNTEXT: return ToColorRef(palette.color(QPalette::ButtonText));
  }
  return 0;
}

}  // namespace ui
