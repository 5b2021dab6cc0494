#include "app/ui/PictureDecoder.h"

#include <QBuffer>
#include <QImageReader>

#include <tiffio.h>

#include "app/ui/ControlWidgets.h"
#include "app/ui/QtAccess.h"

namespace ui {

namespace {

// What the graphics library reads, by the toolkit's names of the formats.
bool IsGraphicsFormat(const QByteArray& format) {
  static const QList<QByteArray> formats{"bmp", "gif", "jpeg", "png", "tiff", "ico"};
  return formats.contains(format);
}

// The TIFF library writes its warnings and errors to the standard error by default; a damaged
// picture is an everyday case here, reported by the result alone.
void SilenceTiffLibrary() {
  static const bool silenced = [] {
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
    return true;
  }();
  (void)silenced;
}

QSize FittedInto(QSize size, QSize box) { return size.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)); }

bool IsLarger(QSize size, QSize box) {
  return !box.isEmpty() && (size.width() > box.width() || size.height() > box.height());
}

// The JPEG decoder scales while it decodes, much faster than a whole read; every other picture is
// scaled once read, in full colour (the toolkit's PNG reader turns two-colour pictures black when
// it scales them itself).
DecodedPicture Decode(QImageReader& reader, PictureDecoders decoders, Size bound) {
  SilenceTiffLibrary();
  reader.setAutoTransform(false);
  if (decoders == PictureDecoders::Graphics && !IsGraphicsFormat(reader.format())) return {};
  const QSize box(bound.cx, bound.cy);
  const QSize size = reader.size();
  if (size.isValid() && IsLarger(size, box) && reader.format() == "jpeg")
    reader.setScaledSize(FittedInto(size, box));
  QImage image = reader.read();
  if (image.isNull() || image.width() == 0 || image.height() == 0) return {};
  const QSize own = size.isValid() && !size.isEmpty() ? size : image.size();
  if (IsLarger(image.size(), box)) {
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32)
                .scaled(FittedInto(own, box), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return {PictureAccess::FromImage(std::move(image)), {own.width(), own.height()}};
}

}  // namespace

DecodedPicture DecodePictureFile(const std::string& path, PictureDecoders decoders, Size bound) {
  QImageReader reader(detail::ToQString(path));
  return Decode(reader, decoders, bound);
}

DecodedPicture DecodePictureData(const void* data, std::size_t size, Size bound) {
  const QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data), qsizetype(size));
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  return Decode(reader, PictureDecoders::Graphics, bound);
}

}  // namespace ui
