#pragma once
// The language resource library: the texts of the dialogs, the menu and the messages, the dialog
// font's face and size, and the step pictures, by numeric identifier.
#include <optional>
#include <string>

#include "app/ui/Picture.h"

namespace ui {

class ResourceModule {
 public:
  virtual ~ResourceModule() = default;
  // The text of string id; none when the library lacks it.
  virtual std::optional<std::string> LoadString(unsigned id) const = 0;
  // Bitmap id; no picture when the library lacks it.
  virtual Picture LoadBitmap(unsigned id) const = 0;
};

// The library by the name the program knows it by ("HalvomendRsrc.dll"): the shared module of that
// name with the extension ".so" in the program's own folder, never one found along a search path.
// Loaded once; asking again answers the same module, which stays loaded until the process ends.
// Null when the file is missing, is no such module, or others than root and the program's owner
// can change it or its folder (the program may run as root).
const ResourceModule* LoadResourceModule(const std::string& name);

}  // namespace ui
