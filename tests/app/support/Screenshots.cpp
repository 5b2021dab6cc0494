/*
 * Grabs the top-level window around a dialog's widget and saves it as a PNG, making the folder
 * first; a dialog without a widget gives an empty path.
 */
#include "tests/app/support/Screenshots.h"

#include <QDir>
#include <QPixmap>

#include "app/ui/QtAccess.h"

std::string ScreenshotPath(const std::string& name) {
  QDir().mkpath(HALVOMEND_SCREENSHOT_DIR);
  return std::string(HALVOMEND_SCREENSHOT_DIR) + "/" + name + ".png";
}

std::string SaveScreenshot(const ui::Dialog& dialog, const std::string& name) {
  QWidget* widget = ui::DialogWidgetOf(dialog);
  if (!widget) return {};
  const std::string path = ScreenshotPath(name);
  if (!widget->window()->grab().save(QString::fromStdString(path), "PNG")) return {};
  return path;
}
