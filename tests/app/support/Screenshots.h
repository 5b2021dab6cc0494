#pragma once
// Screenshots of dialogs as PNG files in the build's screenshots/ folder, for a person to look at.
#include <string>

#include "app/ui/Dialog.h"

// The dialog's whole window as name.png; answers the file's path, empty when it was not written.
std::string SaveScreenshot(const ui::Dialog& dialog, const std::string& name);
// The path of name.png in the folder.
std::string ScreenshotPath(const std::string& name);
