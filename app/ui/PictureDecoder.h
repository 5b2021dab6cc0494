#pragma once
// Pictures decoded from files or from bytes in memory. Two sets of decoders stand in for the two
// that the program knows: the graphics library's (BMP, GIF, JPEG, PNG, TIFF, ICO) and the imaging
// component's (every format the toolkit reads). A picture larger than the bound asked for is
// decoded scaled down into it, its aspect kept, which for a JPEG is much faster than a whole read;
// whole reads above the toolkit's allocation limit (128 MB) are refused.
#include <cstddef>
#include <string>

#include "app/ui/Picture.h"

namespace ui {

enum class PictureDecoders { Graphics, Imaging };

struct DecodedPicture {
  Picture picture;  // no picture when nothing could decode it
  Size size;        // the picture's own size, before any scaling
};

// bound 0 x 0: the whole picture.
DecodedPicture DecodePictureFile(const std::string& path, PictureDecoders decoders, Size bound = {});
// Through the graphics library.
DecodedPicture DecodePictureData(const void* data, std::size_t size, Size bound = {});

}  // namespace ui
