#include "app/ui/FileIcons.h"

#include <QIcon>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <map>
#include <vector>

#include "app/ui/ControlWidgets.h"
#include "app/ui/QtAccess.h"

namespace ui {

namespace {

constexpr char kIconTheme[] = "Adwaita";

struct IconList {
  std::vector<QIcon> icons;
  std::map<QString, int> byName;  // icon name -> index, -1 for a name the theme lacks
  std::map<std::pair<int, int>, Picture> pictures;  // index and size -> picture
};

IconList& Icons() {
  static IconList list;
  return list;
}

// The theme from the system's icon folders, also where no desktop tells the toolkit of them.
void UseIconTheme() {
  static const bool used = [] {
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& folder :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory)) {
      if (!paths.contains(folder)) paths.append(folder);
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QLatin1String(kIconTheme));
    return true;
  }();
  (void)used;
}

QIcon ThemeIcon(const QString& name) {
  UseIconTheme();
  return QIcon::fromTheme(name);
}

}  // namespace

int GetFileIconIndex(const std::string& name) {
  static const QMimeDatabase mimeTypes;
  const QMimeType type = mimeTypes.mimeTypeForFile(detail::ToQString(name), QMimeDatabase::MatchExtension);
  IconList& list = Icons();
  for (const QString& iconName : {type.iconName(), type.genericIconName()}) {
    auto known = list.byName.find(iconName);
    if (known == list.byName.end()) {
      const QIcon icon = ThemeIcon(iconName);
      if (!icon.isNull()) list.icons.push_back(icon);
      known = list.byName.emplace(iconName, icon.isNull() ? -1 : int(list.icons.size()) - 1).first;
    }
    if (known->second >= 0) return known->second;
  }
  return -1;
}

Picture GetFileIcon(int index, int size) {
  IconList& list = Icons();
  if (index < 0 || index >= int(list.icons.size()) || size < 1) return {};
  Picture& picture = list.pictures[{index, size}];
  if (picture.IsNull()) {
    picture = PictureAccess::FromImage(list.icons[size_t(index)].pixmap(QSize(size, size)).toImage());
  }
  return picture;
}

}  // namespace ui
