/*
 * Sorts a file name into a preview kind by its extension alone, without opening the file. The
 * extension is cut out, put into upper case and looked up in a fixed table; a name that matches no
 * row is FT_OTHER.
 */
#include "app/results/PreviewFileType.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace {

struct ExtensionType {
  std::string_view extension;
  PreviewFileType type;
};

// Extensions must be written in upper case without the dot, or the lookup never matches them.
constexpr std::array kTypes{
    ExtensionType{"BMP", FT_IMAGE}, ExtensionType{"JPG", FT_IMAGE}, ExtensionType{"GIF", FT_IMAGE},
    ExtensionType{"PNG", FT_IMAGE}, ExtensionType{"TIF", FT_IMAGE}, ExtensionType{"JPE", FT_IMAGE},
    ExtensionType{"JPEG", FT_IMAGE}, ExtensionType{"MPO", FT_IMAGE}, ExtensionType{"THM", FT_IMAGE},
    ExtensionType{"ICO", FT_IMAGE}, ExtensionType{"NEF", FT_IMAGE}, ExtensionType{"ARW", FT_IMAGE},
    ExtensionType{"SR2", FT_IMAGE}, ExtensionType{"SRF", FT_IMAGE}, ExtensionType{"CR2", FT_IMAGE},
    ExtensionType{"MPG", FT_VIDEO}, ExtensionType{"MPE", FT_VIDEO}, ExtensionType{"AVI", FT_VIDEO},
    ExtensionType{"MP3", FT_AUDIO}, ExtensionType{"MID", FT_AUDIO}, ExtensionType{"WAV", FT_AUDIO},
    ExtensionType{"MP4", FT_MP4},   ExtensionType{"MOV", FT_MP4},   ExtensionType{"MTS", FT_AVCHD},
};

// The text after the last dot of the name's last path component; empty without one.
std::string ExtensionOf(const std::string& name) {
  const std::size_t slash = name.find_last_of("/\\");
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = name.rfind('.');
  // A dot before the last component belongs to a folder: in "a.b/file" the dot is at 1 and the
  // name starts at 4, so there is no extension.
  if (dot == std::string::npos || dot < start) return {};
  std::string extension = name.substr(dot + 1);
  // toupper is undefined for negative values, hence the unsigned char.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return extension;
}

}  // namespace

PreviewFileType GetFileTypeByExtension(const std::string& name) {
  const std::string extension = ExtensionOf(name);
  for (const ExtensionType& entry : kTypes)
    if (entry.extension == extension) return entry.type;
  return FT_OTHER;
}
