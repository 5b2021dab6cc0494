#pragma once
// The files a camera card of the engine's tests holds: photos with short and long names, a
// fragmented file, a file of size 0, deleted files with long names and a deleted directory.
#include <string>

#include "tests/fatrescue/FatImage.h"

namespace fattest {

struct CardTreeOptions {
  bool fragmented = true;
  bool deletions = true;
};

// The fragmented file, whose second part lies behind a file written before it.
inline const std::string kFragmentedFile = "DCIM/100CANON/FRAG.JPG";
inline const std::string kLongNamedPhoto = "DCIM/100CANON/A long name for a photo.jpg";

void fillCardTree(FatImage& card, const CardTreeOptions& options = {});

}  // namespace fattest
