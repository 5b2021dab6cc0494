/*
 * Holds decoded images behind shared pointers, and lists of pixmaps brought to one size. Pictures
 * are made through PictureAccess::FromImage, which leaves the pointer null for an image that did
 * not decode, so a null pointer is the one sign of no picture.
 */
#include "app/ui/Picture.h"

#include <vector>

#include "app/ui/QtAccess.h"

namespace ui {

namespace detail {

struct PictureData {
  QImage image;
};

struct ImageListData {
  QSize size;
  std::vector<QPixmap> images;
};

}  // namespace detail

namespace {

// The program's own resources, built into it under these names.
Picture FromResource(const char* folder, int id) {
  // Bitmap 142 is read from ":/program/bitmap/142.png"; a name that is not there gives a null
  // image and so no picture.
  return PictureAccess::FromImage(QImage(QStringLiteral(":/program/%1/%2.png").arg(QLatin1String(folder)).arg(id)));
}

}  // namespace

Picture::Picture() = default;

Picture Picture::FromData(const void* data, std::size_t size) {
  // The image is decoded into memory of its own, so the bytes are needed only during the call.
  return PictureAccess::FromImage(QImage::fromData(static_cast<const uchar*>(data), qsizetype(size)));
}

Picture Picture::FromProgramBitmap(int id) { return FromResource("bitmap", id); }

Picture Picture::FromProgramIcon(int id) { return FromResource("icon", id); }

bool Picture::IsNull() const { return !m_data; }

Size Picture::GetSize() const { return m_data ? Size{m_data->image.width(), m_data->image.height()} : Size(); }

// The reference holds while some copy of the picture lives; without a picture it is to one shared
// empty image.
const QImage& PictureAccess::Image(const Picture& picture) {
  static const QImage none;
  return picture.m_data ? picture.m_data->image : none;
}

Picture PictureAccess::FromImage(QImage image) {
  Picture picture;
  if (!image.isNull()) picture.m_data = std::make_shared<detail::PictureData>(detail::PictureData{std::move(image)});
  return picture;
}

ImageList::ImageList(int cx, int cy) : m_data(std::make_shared<detail::ImageListData>()) { m_data->size = QSize(cx, cy); }

Size ImageList::GetImageSize() const { return {m_data->size.width(), m_data->size.height()}; }

int ImageList::GetImageCount() const { return int(m_data->images.size()); }

int ImageList::Add(const Picture& picture) {
  if (picture.IsNull()) return -1;
  QImage image = PictureAccess::Image(picture);
  // The proportions are not kept: a 32 x 16 picture added to a 16 x 16 list is squeezed to half
  // its width. The picture itself stays as it was.
  if (image.size() != m_data->size) image = image.scaled(m_data->size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  m_data->images.push_back(QPixmap::fromImage(image));
  return int(m_data->images.size()) - 1;
}

void ImageList::RemoveAll() { m_data->images.clear(); }

// Null for an index outside the list. The pointer goes into the vector, so a later Add or
// RemoveAll can invalidate it.
const QPixmap* PictureAccess::ImageAt(const ImageList& images, int index) {
  if (index < 0 || index >= images.GetImageCount()) return nullptr;
  return &images.m_data->images[size_t(index)];
}

}  // namespace ui
