#pragma once
// What real readers say about a TIFF file, turned into the sizes the plug-in must find: tiffdump
// gives the directories of the main chain and their image data, exiftool's HTML dump the entry
// counts, the Exif, GPS and Interoperability directories and the place and size of every value.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tifftest {

struct ToolDirectory {
  uint64_t offset = 0;
  uint32_t entries = 0;
  uint32_t compression = 0;
  uint32_t dataOffset = 0;  // the last strip or tile, or the JPEG stream
  uint32_t dataLength = 0;
  uint64_t dataEnd = 0;     // the end of the farthest strip or tile
  bool hasSubIfds = false;
};

struct ToolView {
  std::vector<ToolDirectory> directories;  // the main chain
  uint64_t farthestValueEnd = 0;           // of the values kept outside the entries
  uint64_t pointedEnd = 0;                 // of the Exif, GPS and Interoperability directories' tables

  // A run candidate's size: every directory has image data; none when the walk stays unfinished.
  std::optional<uint64_t> runSize() const;
  // A chain candidate's size: whatever the directories hold.
  uint64_t chainSize() const;
  bool hasSubIfds() const;
};

// Empty when the tools cannot read the file.
std::optional<ToolView> viewWithTools(const std::string& path);

}  // namespace tifftest
