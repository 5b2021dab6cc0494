#pragma once
// Names a TIFF-based file by the camera that wrote it: the Make and Model of each IFD read, in walk
// order, may overwrite the extension, which starts as "TIF".
#include <string>

#include "plugins/tiff/TiffIfdReader.h"

// Applies the rule of one IFD; a camera model that leaves out its image data offset gets the
// offset it always uses. True when the IFD's raw image data is described by a raw-data record.
bool applyExtensionRule(TIFF_IFD_INFO& ifd, std::string& extension);
