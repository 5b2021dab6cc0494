/*
 * Checks the JPEG header helpers on short hand-written byte sequences, without a picture file or a
 * card. One table feeds single markers to the reader and compares the segment kind and length; a
 * separate test enters a series of segments into one JPEG_MARKER_INFO and looks at which of them
 * it keeps. The search for the end of the image is run over pairs of buffers, because it carries
 * state from one call to the next. The last table checks where a thumbnail is located inside an
 * APP1 segment.
 */
#include "plugins/jpg/JpegMarkers.h"

#include <gtest/gtest.h>

#include <vector>

using jpeg::SegmentKind;
using Bytes = std::vector<unsigned char>;

namespace {

// One row of the marker table; for Unrecognised rows the length is a filler that the test does not
// compare.
struct MarkerCase {
  const char* name;
  Bytes bytes;
  SegmentKind kind;
  uint32_t length;
};

class ReadMarker : public testing::TestWithParam<MarkerCase> {};

}  // namespace

// The expected length counts the two marker bytes on top of the big-endian length field: 0x1234 in
// the Exif row gives 0x1236. StartOfImage has no length field, so its length is the marker's own 2
// bytes, whatever follows it.
TEST_P(ReadMarker, RecognisesWhatCanBelongToAHeader) {
  const MarkerCase& c = GetParam();
  const auto segment = jpeg::readMarker(c.bytes.data(), c.bytes.size(), 0);
  EXPECT_EQ(segment.kind, c.kind);
  if (c.kind != SegmentKind::Unrecognised) {
    EXPECT_EQ(segment.length, c.length);
  }
}

// APP2 counts as MpfApp2 only when "MPF" and a zero byte follow its length. With "ICC_" there, or
// with only five bytes at hand, it is Other, but its length is still read. C0, C1 and C2 all
// answer Frame. D9, D3 and C8 are valid-looking markers that must not be taken for header
// segments, and three bytes are too few to hold a marker and its length.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadMarker,
    testing::Values(MarkerCase{"Soi", {0xFF, 0xD8, 0xFF, 0xE1}, SegmentKind::StartOfImage, 2},
                    MarkerCase{"Exif", {0xFF, 0xE1, 0x12, 0x34}, SegmentKind::App1, 0x1236},
                    MarkerCase{"Mpf", {0xFF, 0xE2, 0x00, 0x58, 'M', 'P', 'F', 0}, SegmentKind::MpfApp2, 0x5A},
                    MarkerCase{"IccProfile", {0xFF, 0xE2, 0x02, 0x28, 'I', 'C', 'C', '_'}, SegmentKind::Other, 0x22A},
                    MarkerCase{"App2TooShortToName", {0xFF, 0xE2, 0x00, 0x58, 'M'}, SegmentKind::Other, 0x5A},
                    MarkerCase{"Jfif", {0xFF, 0xE0, 0x00, 0x10}, SegmentKind::Other, 0x12},
                    MarkerCase{"App3", {0xFF, 0xE3, 0x10, 0x00}, SegmentKind::Other, 0x1002},
                    MarkerCase{"App15", {0xFF, 0xEF, 0x00, 0x04}, SegmentKind::Other, 6},
                    MarkerCase{"Comment", {0xFF, 0xFE, 0x00, 0x0D}, SegmentKind::Other, 0x0F},
                    MarkerCase{"RestartInterval", {0xFF, 0xDD, 0x00, 0x04}, SegmentKind::Other, 6},
                    MarkerCase{"QuantizationTable", {0xFF, 0xDB, 0x00, 0x43}, SegmentKind::QuantizationTable, 0x45},
                    MarkerCase{"HuffmanTable", {0xFF, 0xC4, 0x00, 0x1F}, SegmentKind::HuffmanTable, 0x21},
                    MarkerCase{"Baseline", {0xFF, 0xC0, 0x00, 0x11}, SegmentKind::Frame, 0x13},
                    MarkerCase{"Extended", {0xFF, 0xC1, 0x00, 0x11}, SegmentKind::Frame, 0x13},
                    MarkerCase{"Progressive", {0xFF, 0xC2, 0x00, 0x11}, SegmentKind::Frame, 0x13},
                    MarkerCase{"StartOfScan", {0xFF, 0xDA, 0x00, 0x0C}, SegmentKind::StartOfScan, 0x0E},
                    MarkerCase{"EndOfImage", {0xFF, 0xD9, 0x00, 0x00}, SegmentKind::Unrecognised, 0},
                    MarkerCase{"Restart", {0xFF, 0xD3, 0x00, 0x00}, SegmentKind::Unrecognised, 0},
                    MarkerCase{"Reserved", {0xFF, 0xC8, 0x00, 0x04}, SegmentKind::Unrecognised, 0},
                    MarkerCase{"NoMarker", {0x00, 0xDB, 0x00, 0x43}, SegmentKind::Unrecognised, 0},
                    MarkerCase{"FewerThanFourBytes", {0xFF, 0xDB, 0x00}, SegmentKind::Unrecognised, 0}),
    [](const auto& test) { return test.param.name; });

// The positions are laid end to end, each one the previous position plus the previous length: 2 +
// 100 = 102, then 102 + 300 = 402. Repeated segments are treated differently by kind: a second
// App1 or MpfApp2 leaves the stored one alone, while a second QuantizationTable replaces it, so
// dqt ends at 651 and not at 582.
TEST(JpegMarkers, WalkKeepsTheExifSegmentTheFirstIndexAndTheLastTables) {
  JPEG_MARKER_INFO markers;
  jpeg::setMarkerInfo(markers, {SegmentKind::StartOfImage, 2}, 0);
  jpeg::setMarkerInfo(markers, {SegmentKind::App1, 100}, 2);
  jpeg::setMarkerInfo(markers, {SegmentKind::App1, 300}, 102);  // XMP behind EXIF
  jpeg::setMarkerInfo(markers, {SegmentKind::MpfApp2, 90}, 402);
  jpeg::setMarkerInfo(markers, {SegmentKind::MpfApp2, 90}, 492);
  jpeg::setMarkerInfo(markers, {SegmentKind::QuantizationTable, 69}, 582);
  jpeg::setMarkerInfo(markers, {SegmentKind::QuantizationTable, 69}, 651);
  jpeg::setMarkerInfo(markers, {SegmentKind::Other, 10}, 720);
  EXPECT_TRUE(markers.soi.seen);
  EXPECT_EQ(markers.app1.position, 2u);
  EXPECT_EQ(markers.app1.length, 100u);
  EXPECT_EQ(markers.app2.position, 402u);
  EXPECT_EQ(markers.dqt.position, 651u);
  EXPECT_FALSE(markers.frame.seen);
}

// The search object has to remember the FF that closes the first buffer, so one object must be fed
// the buffers in order. The answer counts bytes of the current buffer only: 1, not the 4 it would
// be from the start of the first.
TEST(JpegMarkers, EndOfImageSplitBetweenTwoReadsIsFound) {
  const Bytes first{0x00, 0x12, 0xFF};
  const Bytes second{0xD9, 0x00};
  jpeg::EoiSearch search;
  EXPECT_FALSE(search.find(first.data(), first.size()));
  EXPECT_EQ(search.find(second.data(), second.size()), 1u);
}

// The D9 that opens the second buffer follows 0x12, so it completes no marker; an FF remembered
// for too long would give 1 here.
TEST(JpegMarkers, EndOfImageInsideOneReadEndsBehindItsSecondByte) {
  const Bytes first{0xFF, 0x00, 0x12};
  const Bytes second{0xD9, 0xFF, 0xD9, 0x00};  // FF 00 is stuffing; only the later pair counts
  jpeg::EoiSearch search;
  EXPECT_FALSE(search.find(first.data(), first.size()));
  EXPECT_EQ(search.find(second.data(), second.size()), 3u);
}

namespace {

// Both offsets count from the APP1 marker: dqt is where the first table's marker begins, end lies
// just behind the end-of-image marker. An empty location means that no thumbnail may be reported.
struct ThumbnailCase {
  const char* name;
  Bytes app1;
  std::optional<jpeg::ThumbnailLocation> location;
};

class FindThumbnail : public testing::TestWithParam<ThumbnailCase> {};

// An APP1 segment: marker, length, "Exif", then the given content.
Bytes app1With(const Bytes& content) {
  // These 10 bytes are the base of the offsets expected below. The length field stays zero, so the
  // search has to go by the size it is passed.
  Bytes bytes{0xFF, 0xE1, 0x00, 0x00, 'E', 'x', 'i', 'f', 0, 0};
  bytes.insert(bytes.end(), content.begin(), content.end());
  return bytes;
}

}  // namespace

TEST_P(FindThumbnail, TakesTheFirstTablesBehindTheLastStartOfImage) {
  const ThumbnailCase& c = GetParam();
  const auto location = jpeg::findThumbnail(c.app1.data(), c.app1.size());
  // An assertion rather than an expectation, because the lines below dereference both optionals.
  ASSERT_EQ(location.has_value(), c.location.has_value());
  if (!location) return;
  EXPECT_EQ(location->dqt, c.location->dqt);
  EXPECT_EQ(location->end, c.location->end);
}

// In OneTable the content starts at 10, so the start of image takes 10 and 11, the table marker
// begins at 12, and the end marker takes 19 and 20, which gives {12, 21}. With two tables the
// first one counts, at 14 and not at 17. A table marker behind the end marker changes nothing, and
// a missing start, table or end each leaves the result empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindThumbnail,
    testing::Values(
        ThumbnailCase{"OneTable", app1With({0xFF, 0xD8, 0xFF, 0xDB, 1, 2, 0xFF, 0xDA, 3, 0xFF, 0xD9}), {{12, 21}}},
        ThumbnailCase{"TwoTablesAsLibjpegWritesThem",
                      app1With({0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xDB, 1, 0xFF, 0xDB, 2, 0xFF, 0xDA, 0xFF, 0xD9}),
                      {{14, 24}}},
        ThumbnailCase{"TableMarkerBehindTheEnd",
                      app1With({0xFF, 0xD8, 0xFF, 0xDB, 1, 0xFF, 0xDA, 0xFF, 0xD9, 7, 0xFF, 0xDB}),
                      {{12, 19}}},
        ThumbnailCase{"NoStartOfImage", app1With({0xFF, 0xDB, 1, 0xFF, 0xD9}), std::nullopt},
        ThumbnailCase{"NoTables", app1With({0xFF, 0xD8, 0xFF, 0xDA, 1, 0xFF, 0xD9}), std::nullopt},
        ThumbnailCase{"EndBeforeTheTables", app1With({0xFF, 0xD8, 0xFF, 0xD9, 0xFF, 0xDB, 1}), std::nullopt},
        ThumbnailCase{"NoEnd", app1With({0xFF, 0xD8, 0xFF, 0xDB, 1, 2}), std::nullopt}),
    [](const auto& test) { return test.param.name; });
