/*
 * Makes test pictures by having ImageMagick's convert write a file and exiftool then rewrite it in
 * place.
 */
#include "tests/support/CameraFiles.h"

#include <filesystem>

#include "tests/support/Shell.h"

namespace testsupport {

namespace {

// Returns only the start of a command line; the callers append options and the output path. The
// fixed seed makes the picture repeatable.
std::string plasma(int width, int height, int seed) {
  return "convert -size " + std::to_string(width) + "x" + std::to_string(height) + " -seed " + std::to_string(seed) +
         " plasma:fractal";
}

}  // namespace

std::string missingCameraTool() {
  for (const char* tool : {"convert", "exiftool"})
    if (!toolAvailable(tool)) return tool;
  return {};
}

void makeCameraJpeg(const std::string& path, int width, int height, int seed) {
  const std::string thumbnail = path + ".thumb.jpg";
  runChecked(plasma(width, height, seed) + " -quality 92 " + shellQuote(path));
  runChecked("convert " + shellQuote(path) + " -thumbnail 160x120 " + shellQuote(thumbnail));
  // The quotes keep the shell from taking '<' as a redirection. exiftool reads the thumbnail from
  // its file, which must therefore exist until this command ends.
  runChecked("exiftool -q -overwrite_original -JFIF:all= -Make=Halvomend -Model=Card " +
             shellQuote("-ThumbnailImage<=" + thumbnail) + " " + shellQuote(path));
  std::filesystem::remove(thumbnail);
}

// Rewritten by exiftool with its first directory ahead of the image data, as cameras write it.
void makeCameraTiff(const std::string& path, int width, int height, int seed) {
  runChecked(plasma(width, height, seed) + " -compress none " + shellQuote(path));
  runChecked("exiftool -q -overwrite_original -Make=Halvomend -Model=Card " + shellQuote(path));
}

}  // namespace testsupport
