#pragma once
// Pictures of the desktop's icon theme (Adwaita) by the theme's own icon names, such as
// "drive-removable-media" and "drive-harddisk": the system's icons of the drives and devices.
#include <string>

#include "app/ui/Picture.h"

namespace ui {

// The icon of that name at size x size pixels; no picture when the theme lacks it.
Picture GetThemeIcon(const std::string& name, int size);

}  // namespace ui
