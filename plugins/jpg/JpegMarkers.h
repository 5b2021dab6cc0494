#pragma once
// The byte-level rules by which the plug-in reads a JPEG file: its signature, the markers of its
// header segments, its end-of-image marker and the thumbnail that EXIF keeps inside APP1.
#include <cstddef>
#include <cstdint>
#include <optional>

// One kind of header segment the walk has seen. position is the byte offset of its marker from the
// first byte of the candidate's first sector; length counts the segment with its two marker bytes.
struct JPEG_MARKER {
  bool seen = false;
  uint64_t position = 0;
  uint32_t length = 0;

  uint64_t end() const { return position + length; }
};

struct JPEG_MARKER_INFO {
  JPEG_MARKER soi;
  JPEG_MARKER app1;  // the EXIF segment: the first APP1
  JPEG_MARKER app2;  // the multi-picture index: the first APP2 that carries "MPF"
  JPEG_MARKER dqt;
  JPEG_MARKER frame;
  JPEG_MARKER dht;
  JPEG_MARKER sos;
  uint32_t thumbnailMode = 0;  // the header broke behind APP1: the file is the rebuilt EXIF thumbnail
};

namespace jpeg {

inline constexpr size_t kSignatureLength = 11;

// FF D8 FF E1, an APP1 length of at least 11, then "Exif" and a NUL.
bool isExifSignature(const unsigned char* bytes, size_t length);

enum class SegmentKind { Unrecognised, StartOfScan, StartOfImage, App1, MpfApp2, QuantizationTable, Frame, HuffmanTable, Other };

struct JpegSegment {
  SegmentKind kind = SegmentKind::Unrecognised;
  uint32_t length = 0;  // with the marker bytes
};

// The segment whose marker is at offset p of a buffer of n bytes. Every marker that can belong to a
// header is recognised (APPn, COM, the tables, every frame type); anything else breaks the header.
JpegSegment readMarker(const unsigned char* buffer, size_t n, size_t p);

// Records a walked segment at its position.
void setMarkerInfo(JPEG_MARKER_INFO& markers, const JpegSegment& segment, uint64_t position);

// The end-of-image search over consecutive buffers; an FF D9 split between two of them is found.
class EoiSearch {
 public:
  // The offset just behind the first FF D9 that ends in this buffer.
  std::optional<size_t> find(const unsigned char* data, size_t n);

 private:
  bool m_previousWasFF = false;
};

// Where the thumbnail's tables and scan lie inside APP1: the bytes [dqt, end).
struct ThumbnailLocation {
  size_t dqt = 0;
  size_t end = 0;
};

// The thumbnail in the APP1 bytes: its SOI is the last FF D8, its data runs from the first FF DB
// behind that SOI through the last FF D9, which must lie behind the FF DB.
std::optional<ThumbnailLocation> findThumbnail(const unsigned char* app1, size_t length);

}  // namespace jpeg
