#pragma once
// Pictures: the bitmaps of the resource library and of the program, shown in picture statics, as
// window icons and in image lists. A Picture is a shared, unchangeable handle; copies are cheap.
#include <cstddef>
#include <memory>

#include "app/ui/Types.h"

namespace ui {

namespace detail {
struct PictureData;
struct ImageListData;
}  // namespace detail

class Picture {
 public:
  Picture();  // no picture

  // A picture from the bytes of an image file (PNG, BMP, GIF, JPEG); no picture when they do not decode.
  static Picture FromData(const void* data, std::size_t size);
  // The program's own bitmaps (142, 150) and icon (140); no picture for another id.
  static Picture FromProgramBitmap(int id);
  static Picture FromProgramIcon(int id);

  bool IsNull() const;
  Size GetSize() const;  // 0 x 0 without a picture

 private:
  friend struct PictureAccess;
  std::shared_ptr<const detail::PictureData> m_data;
};

// A list of pictures of one size, indexed from 0, that list views show beside or above their rows.
// A handle: copies share the list, and a list view that shows it sees pictures added later.
class ImageList {
 public:
  ImageList(int cx, int cy);

  Size GetImageSize() const;
  int GetImageCount() const;
  // The index of the added picture, scaled to the list's size when it differs; -1 without a picture.
  int Add(const Picture& picture);
  void RemoveAll();

 private:
  friend struct PictureAccess;
  std::shared_ptr<detail::ImageListData> m_data;
};

}  // namespace ui
