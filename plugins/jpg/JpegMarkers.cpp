/*
 * Recognises JPEG markers in raw bytes and keeps no file access of its own. A header walk calls
 * readMarker() at one offset after another, hands each segment to setMarkerInfo() and moves on by
 * the segment's length until the start of scan. EoiSearch then looks for the end of the picture
 * buffer by buffer, and findThumbnail() serves headers that broke behind APP1.
 */
#include "plugins/jpg/JpegMarkers.h"

#include <cstring>

namespace jpeg {

namespace {

constexpr unsigned char kMarkerPrefix = 0xFF;
constexpr unsigned char kSoi = 0xD8;
constexpr unsigned char kEoi = 0xD9;
constexpr unsigned char kSos = 0xDA;
constexpr unsigned char kDqt = 0xDB;
constexpr unsigned char kDht = 0xC4;
constexpr unsigned char kDac = 0xCC;
constexpr unsigned char kJpgReserved = 0xC8;
constexpr unsigned char kDri = 0xDD;
constexpr unsigned char kApp0 = 0xE0;
constexpr unsigned char kApp1 = 0xE1;
constexpr unsigned char kApp2 = 0xE2;
constexpr unsigned char kApp15 = 0xEF;
constexpr unsigned char kCom = 0xFE;
constexpr unsigned char kSof0 = 0xC0;
constexpr unsigned char kSof15 = 0xCF;

constexpr unsigned char kExifIdentifier[] = {'E', 'x', 'i', 'f', 0};
constexpr unsigned char kMpfIdentifier[] = {'M', 'P', 'F', 0};
// An identifier follows the two marker bytes and the two length bytes.
constexpr size_t kIdentifierOffset = 4;
constexpr uint32_t kShortestApp1Length = 11;

uint32_t bigEndian16(const unsigned char* bytes) { return (uint32_t{bytes[0]} << 8) | bytes[1]; }

// The codes C4, C8 and CC lie inside the range C0 to CF but do not start a frame, so they are
// taken out.
bool isFrame(unsigned char code) {
  return code >= kSof0 && code <= kSof15 && code != kDht && code != kJpgReserved && code != kDac;
}

// Needs p <= n, or n - p would wrap; readMarker() has checked that before kindOf() gets here.
bool hasIdentifier(const unsigned char* buffer, size_t n, size_t p, const unsigned char* identifier, size_t size) {
  return n - p >= kIdentifierOffset + size && std::memcmp(buffer + p + kIdentifierOffset, identifier, size) == 0;
}

SegmentKind kindOf(const unsigned char* buffer, size_t n, size_t p) {
  const unsigned char code = buffer[p + 1];
  if (code == kApp1) return SegmentKind::App1;
  if (code == kApp2)
    return hasIdentifier(buffer, n, p, kMpfIdentifier, sizeof kMpfIdentifier) ? SegmentKind::MpfApp2 : SegmentKind::Other;
  if (code == kDqt) return SegmentKind::QuantizationTable;
  if (code == kDht) return SegmentKind::HuffmanTable;
  if (isFrame(code)) return SegmentKind::Frame;
  if ((code >= kApp0 && code <= kApp15) || code == kCom || code == kDri || code == kDac) return SegmentKind::Other;
  return SegmentKind::Unrecognised;
}

void record(JPEG_MARKER& marker, uint64_t position, uint32_t length) { marker = {true, position, length}; }

}  // namespace

bool isExifSignature(const unsigned char* bytes, size_t length) {
  if (!bytes || length < kSignatureLength) return false;
  if (bytes[0] != kMarkerPrefix || bytes[1] != kSoi || bytes[2] != kMarkerPrefix || bytes[3] != kApp1) return false;
  if (bigEndian16(bytes + 4) < kShortestApp1Length) return false;
  return std::memcmp(bytes + 6, kExifIdentifier, sizeof kExifIdentifier) == 0;
}

JpegSegment readMarker(const unsigned char* buffer, size_t n, size_t p) {
  // The order matters: p > n is tested first so that n - p cannot wrap, and four bytes must be
  // there before the code and length are read.
  if (p > n || n - p < 4 || buffer[p] != kMarkerPrefix) return {};
  const unsigned char code = buffer[p + 1];
  // This marker stands alone, without a length field, so the walk steps over its two bytes only.
  if (code == kSoi) return {SegmentKind::StartOfImage, 2};
  // The stored length counts its own two bytes but not the marker: a field of 00 10 gives 16 + 2 =
  // 18. Even a field of 0 gives 2, so a walk still moves forward.
  const uint32_t length = bigEndian16(buffer + p + 2) + 2;
  if (code == kSos) return {SegmentKind::StartOfScan, length};
  const SegmentKind kind = kindOf(buffer, n, p);
  if (kind == SegmentKind::Unrecognised) return {};
  return {kind, length};
}

// For APP1 and the MPF segment the first one seen is kept; for the other recorded kinds a later
// segment replaces an earlier one.
void setMarkerInfo(JPEG_MARKER_INFO& markers, const JpegSegment& segment, uint64_t position) {
  switch (segment.kind) {
    case SegmentKind::StartOfImage: record(markers.soi, position, segment.length); break;
    case SegmentKind::App1:
      if (!markers.app1.seen) record(markers.app1, position, segment.length);
      break;
    case SegmentKind::MpfApp2:
      if (!markers.app2.seen) record(markers.app2, position, segment.length);
      break;
    case SegmentKind::QuantizationTable: record(markers.dqt, position, segment.length); break;
    case SegmentKind::Frame: record(markers.frame, position, segment.length); break;
    case SegmentKind::HuffmanTable: record(markers.dht, position, segment.length); break;
    case SegmentKind::StartOfScan: record(markers.sos, position, segment.length); break;
    case SegmentKind::Other:
    case SegmentKind::Unrecognised: break;
  }
}

// Keeps state between calls, so one object must be fed the buffers of one picture in order,
// without gaps. An empty buffer leaves that state as it was.
std::optional<size_t> EoiSearch::find(const unsigned char* data, size_t n) {
  if (n == 0) return std::nullopt;
  // The FF ended the buffer before, so the pair ends behind this buffer's first byte.
  if (m_previousWasFF && data[0] == kEoi) return 1;
  const unsigned char* const last = data + n - 1;  // a pair begins before the buffer's last byte
  for (const unsigned char* p = data; p < last; ++p) {
    // Searching only up to last keeps p[1] inside the buffer. With the bytes 12 FF D9, p stops at
    // offset 1 and the result is 3.
    p = static_cast<const unsigned char*>(std::memchr(p, kMarkerPrefix, static_cast<size_t>(last - p)));
    if (!p) break;
    if (p[1] == kEoi) return static_cast<size_t>(p - data) + 2;
  }
  m_previousWasFF = data[n - 1] == kMarkerPrefix;
  return std::nullopt;
}

std::optional<ThumbnailLocation> findThumbnail(const unsigned char* app1, size_t length) {
  std::optional<size_t> soi, dqt, eoi;
  // Later hits overwrite earlier ones, so both offsets end up at the last occurrence. Writing i +
  // 1 < length also copes with a length of 0.
  for (size_t i = 0; i + 1 < length; ++i) {
    if (app1[i] != kMarkerPrefix) continue;
    if (app1[i + 1] == kSoi) soi = i;
    if (app1[i + 1] == kEoi) eoi = i;
  }
  if (!soi) return std::nullopt;
  for (size_t i = *soi + 2; i + 1 < length; ++i) {
    if (app1[i] == kMarkerPrefix && app1[i + 1] == kDqt) {
      dqt = i;
      break;
    }
  }
  if (!dqt || !eoi || *eoi < *dqt) return std::nullopt;
  // The two bytes of the end marker belong to the data: FF DB at 102 and the last FF D9 at 500
  // give the range 102 to 502.
  return ThumbnailLocation{*dqt, *eoi + 2};
}

}  // namespace jpeg
