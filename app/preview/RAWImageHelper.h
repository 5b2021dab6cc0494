#pragma once
// The two loaders tried after the graphics library for a picture it cannot open, in this order:
// the largest JPEG embedded in a TIFF-structured file (the full-size preview of a camera RAW file),
// and the imaging component, which reads every picture format the toolkit knows. Both read a file
// on the PC (a copy restored into the work folder), never the card, and answer no picture for a
// file they cannot show; nothing they meet, a forged length or a lack of memory, escapes them.
#include <string>

#include "app/ui/PictureDecoder.h"

// bound: as for ui::DecodePictureFile.
ui::DecodedPicture LoadRawPreviewBitmap(const std::string& path, ui::Size bound = {});
ui::DecodedPicture LoadBitmapWithWic(const std::string& path, ui::Size bound = {});
