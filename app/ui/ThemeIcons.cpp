/*
 * Looks up an icon by name in a fixed theme and renders it to a Picture; the first call sets the
 * theme and its search folders for the whole program.
 */
#include "app/ui/ThemeIcons.h"

#include <QIcon>
#include <QStandardPaths>

#include "app/ui/ControlWidgets.h"
#include "app/ui/QtAccess.h"

namespace ui {

namespace {

constexpr char kIconTheme[] = "Adwaita";

// The theme from the system's icon folders, also where no desktop tells the toolkit of them.
void UseIconTheme() {
  // The initialiser of a static runs once, so later calls leave the paths alone. Folders not yet
  // listed go to the end, behind those the toolkit already searches.
  static const bool used = [] {
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& folder : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                           QStandardPaths::LocateDirectory)) {
      if (!paths.contains(folder)) paths.append(folder);
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QLatin1String(kIconTheme));
    return true;
  }();
  (void)used;
}

}  // namespace

Picture GetThemeIcon(const std::string& name, int size) {
  UseIconTheme();
  const QIcon icon = QIcon::fromTheme(detail::ToQString(name));
  if (icon.isNull() || size < 1) return {};
  return PictureAccess::FromImage(icon.pixmap(QSize(size, size)).toImage());
}

}  // namespace ui
