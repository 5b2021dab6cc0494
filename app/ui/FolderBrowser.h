#pragma once
// The folder browser: the toolkit's own dialog for choosing an existing folder, never the desktop's,
// so that it works the same as root, for the invoking user, and without a desktop. It shows folders
// only and runs modally over its owner.
#include <string>

namespace ui {

class Dialog;

// The chosen folder's path, or "" when the user cancels; "" at once, showing nothing, once the quit
// has been posted. It opens in start, or in the file system's root when start is no folder.
std::string BrowseForFolder(Dialog* owner, const std::string& title, const std::string& start);

}  // namespace ui
