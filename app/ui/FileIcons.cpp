#include "app/ui/FileIcons.h"

#include <QIcon>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <cctype>
#include <map>
#include <unordered_map>
#include <vector>

#include "app/ui/ControlWidgets.h"
#include "app/ui/QtAccess.h"

namespace ui {

namespace {

constexpr char kIconTheme[] = "Adwaita";

struct IconList {
  std::unordered_map<std::string, int> byEnding;  // the lower-case part from the first dot, or a whole name without one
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

// The icon of the file's MIME type, else of its generic type.
int IconIndexOf(const QString& file) {
  static const QMimeDatabase mimeTypes;
  const QMimeType type = mimeTypes.mimeTypeForFile(file, QMimeDatabase::MatchExtension);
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

}  // namespace

// Names that end alike have one icon: the MIME database is asked once per ending.
int GetFileIconIndex(const std::string& name) {
  const size_t dot = name.find('.');
  std::string ending = dot == std::string::npos ? name : name.substr(dot);
  if (dot != std::string::npos) {
    for (char& c : ending) c = char(std::tolower(static_cast<unsigned char>(c)));
  }
  IconList& list = Icons();
  const auto known = list.byEnding.find(ending);
  if (known != list.byEnding.end()) return known->second;
  const int index = IconIndexOf(detail::ToQString(name));
  list.byEnding.emplace(std::move(ending), index);
  return index;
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
