/*
 * The RAW loader has the finder choose a byte range of the open file, copies that range into
 * memory and hands it to the picture decoder; the other loader gives the decoder the path itself.
 * A failed step or an exception becomes an empty picture.
 */
#include "app/preview/RAWImageHelper.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "app/preview/RawPreviewFinder.h"

namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

ui::DecodedPicture LoadRawPreviewBitmap(const std::string& path, ui::Size bound) {
  try {
    const std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return {};
    RawPreviewFinder finder;
    uint32_t length = 0;
    if (!finder.FindLargestJpeg(file.get(), &length)) return {};
    // The finder has checked the range against the file's size, so this allocation cannot exceed
    // the file.
    std::vector<uint8_t> jpeg(length);
    // The search leaves the file position wherever its last read ended.
    if (std::fseek(file.get(), long(finder.jpegOffset), SEEK_SET) != 0) return {};
    if (std::fread(jpeg.data(), 1, jpeg.size(), file.get()) != jpeg.size()) return {};
    return ui::DecodePictureData(jpeg.data(), jpeg.size(), bound);
  } catch (...) {
    return {};
  }
}

ui::DecodedPicture LoadBitmapWithWic(const std::string& path, ui::Size bound) {
  try {
    return ui::DecodePictureFile(path, ui::PictureDecoders::Imaging, bound);
  } catch (...) {
    return {};
  }
}
