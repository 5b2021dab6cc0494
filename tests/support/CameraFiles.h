#pragma once
// Pictures as cameras write them, made at test time: JPEG files that begin with their EXIF segment
// (ImageMagick's picture, its JFIF segment removed and EXIF with a thumbnail added by exiftool) and
// TIFF files with camera tags, their first directory ahead of the image data. A tool that fails
// throws std::runtime_error.
#include <string>

namespace testsupport {

// The first of convert and exiftool that is missing, or empty.
std::string missingCameraTool();

// A plasma picture of the seed.
void makeCameraJpeg(const std::string& path, int width, int height, int seed);
void makeCameraTiff(const std::string& path, int width, int height, int seed);

}  // namespace testsupport
