#pragma once
// The pictures of file types as the desktop shows them, by a file name alone (the file need not
// exist): the MIME type its extension stands for, drawn from the Adwaita icon theme. Icons are
// numbered in a list of the program's own, one entry per icon of the theme, in the order they were
// first asked for, so that names that share an icon share its number.
#include <string>

#include "app/ui/Picture.h"

namespace ui {

inline constexpr int kSmallIconSize = 16;
inline constexpr int kLargeIconSize = 32;

// The number of the icon for the file name; -1 when the theme has none for it.
int GetFileIconIndex(const std::string& name);
// The icon of that number at a size in pixels; no picture for a number the list does not hold.
Picture GetFileIcon(int index, int size);

}  // namespace ui
