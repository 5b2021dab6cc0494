// A TIFF reaches to the end of everything its IFDs point to: every strip or tile, the IFDs of the
// chain, the Exif, GPS and Interoperability IFDs, and the values all of them keep outside their
// entries, whichever of them lies last in the file; as a run of sectors and along a cluster chain.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/plugins/tiff/TiffFixtures.h"

using namespace tifftest;

namespace {

constexpr uint32_t kStripBytes = 0x5F8;

// Points entry `index` of the IFD at `ifd` to `target`, for a pointer written before its target.
void pointEntryAt(TiffBuilder& tiff, uint32_t ifd, uint32_t index, uint32_t target) {
  tiff.put32(ifd + 2 + 12 * index + 8, target);
}

// The strips first, then IFD0 with the given entries behind its image entries; answers IFD0's offset.
uint32_t stripsThenIfd0(TiffBuilder& tiff, const std::vector<TiffEntry>& more) {
  tiff.appendFill(kStripBytes, 0x11);
  auto entries = imageEntries(tiff, 8, kStripBytes);
  entries.insert(entries.end(), more.begin(), more.end());
  const uint32_t ifd0 = tiff.appendIfd(entries);
  tiff.setFirstIfd(ifd0);
  return ifd0;
}

// Entry 3 of IFD0, the first behind its image entries, points to an Exif IFD behind it.
std::vector<uint8_t> exifIfdLast(const std::vector<TiffEntry>& exifEntries) {
  TiffBuilder tiff;
  const uint32_t ifd0 = stripsThenIfd0(tiff, {tiff.longs(EXIF_IFD, {0})});
  pointEntryAt(tiff, ifd0, 3, tiff.appendIfd(exifEntries));
  return tiff.bytes();
}

std::vector<uint8_t> exifTableLast() {
  // The file of the deleted camera picture: three entries, 44 bytes from the strips' end with IFD0.
  const TiffBuilder probe;
  return exifIfdLast({probe.bytes(EXIF_VERSION, UNDEFINED, {'0', '2', '3', '2'}), probe.shorts(0xA001, {1}),
                      probe.shorts(0xA002, {64})});
}

std::vector<uint8_t> exifRationalLast() {
  const TiffBuilder probe;
  return exifIfdLast({probe.rationals(EXPOSURE_TIME, {{1, 125}})});
}

std::vector<uint8_t> gpsIfdLast() {
  TiffBuilder tiff;
  const uint32_t ifd0 = stripsThenIfd0(tiff, {tiff.longs(GPS_IFD, {0})});
  pointEntryAt(tiff, ifd0, 3, tiff.appendIfd({tiff.rationals(2, {{48, 1}, {30, 1}, {0, 1}})}));
  return tiff.bytes();
}

std::vector<uint8_t> interopIfdLast() {
  TiffBuilder tiff;
  const uint32_t ifd0 = stripsThenIfd0(tiff, {tiff.longs(EXIF_IFD, {0})});
  const uint32_t exif = tiff.appendIfd({tiff.shorts(0xA001, {1}), tiff.longs(INTEROP_IFD, {0})});
  pointEntryAt(tiff, ifd0, 3, exif);
  pointEntryAt(tiff, exif, 1, tiff.appendIfd({tiff.ascii(1, "R98")}));
  return tiff.bytes();
}

std::vector<uint8_t> rationalOfIfd0Last() {
  TiffBuilder tiff;
  stripsThenIfd0(tiff, {tiff.rationals(X_RESOLUTION, {{300, 1}})});
  return tiff.bytes();
}

// IFD0 first; its strips listed farthest first, so that the last strip ends before the first.
std::vector<uint8_t> firstStripFarthest() {
  TiffBuilder tiff;
  tiff.setFirstIfd(tiff.appendIfd({tiff.shorts(COMPRESSION, {1}), tiff.longs(STRIP_OFFSETS, {0x400, 0x100}),
                                   tiff.longs(STRIP_BYTE_COUNTS, {0x300, 0x300})}));
  tiff.padTo(0x700, 0x11);
  return tiff.bytes();
}

// IFD0 first, its image in tiles behind it.
std::vector<uint8_t> tiledImage() {
  TiffBuilder tiff;
  tiff.setFirstIfd(tiff.appendIfd({tiff.shorts(COMPRESSION, {1}), tiff.shorts(TILE_WIDTH, {16}),
                                   tiff.shorts(TILE_LENGTH, {16}), tiff.longs(TILE_OFFSETS, {0x100, 0x400, 0x700}),
                                   tiff.longs(TILE_BYTE_COUNTS, {0x300, 0x300, 0x300})}));
  tiff.padTo(0xA00, 0x11);
  return tiff.bytes();
}

struct ExtentCase {
  const char* name;
  std::function<std::vector<uint8_t>()> file;
};

class TiffExtent : public testing::TestWithParam<ExtentCase> {
 protected:
  TestCard card{4096};
  ZarnTiffRescue plugin;
  std::shared_ptr<FATTableInfo> table = handBuiltTable(64, 4);
};

}  // namespace

TEST_P(TiffExtent, ReachesTheEndOfTheFile) {
  const std::vector<uint8_t> file = GetParam().file();
  card.lay(kFileLBA, file);
  const RunAnswer run = analyzeRun(plugin, kFileLBA, kFileLBA + sectorsFor(file.size()) - 1);
  ASSERT_EQ(run.result, 1);
  EXPECT_EQ(run.extension(), "TIF");
  EXPECT_EQ(run.file.fileSize, file.size()) << "as a run of sectors";

  const ClusterList clusters = {9, 5, 7, 3, 11};
  card.layAlongClusters(*table, clusters, 0, file);
  const ChainAnswer chain = analyzeChain(plugin, table, clusters, table->convertClusterToLBA(clusters.front()));
  ASSERT_EQ(chain.result, 1);
  EXPECT_EQ(chain.file.fileSize, file.size()) << "along a cluster chain";
}

INSTANTIATE_TEST_SUITE_P(Table, TiffExtent,
                         testing::Values(ExtentCase{"ExifIfdBehindTheStripsAndIfd0", exifTableLast},
                                         ExtentCase{"RationalValueOfTheExifIfd", exifRationalLast},
                                         ExtentCase{"GpsIfdWithItsRationals", gpsIfdLast},
                                         ExtentCase{"InteroperabilityIfdOfTheExifIfd", interopIfdLast},
                                         ExtentCase{"RationalValueOfIfd0", rationalOfIfd0Last},
                                         ExtentCase{"FirstOfTheStrips", firstStripFarthest},
                                         ExtentCase{"LastOfTheTiles", tiledImage}),
                         [](const testing::TestParamInfo<ExtentCase>& param) { return param.param.name; });

// An Exif pointer adds nothing when it leads beyond the card, into image data, or back to IFD0 (read
// once): the picture keeps the size the rest of it has.
TEST(TiffExtentPointers, ThatLeadNowhereOrBackAddNothing) {
  TestCard card{4096};
  ZarnTiffRescue plugin;
  for (const char* where : {"beyond the card", "into the strips", "back to IFD0"}) {
    TiffBuilder tiff;
    const uint32_t ifd0 = stripsThenIfd0(tiff, {tiff.longs(EXIF_IFD, {0})});
    const std::string to = where;
    pointEntryAt(tiff, ifd0, 3, to == "beyond the card" ? 0x7FFFFFF0 : to == "into the strips" ? 0x11 : ifd0);
    card.lay(kFileLBA, tiff.bytes());
    const RunAnswer run = analyzeRun(plugin, kFileLBA, kFileLBA + sectorsFor(tiff.size()) - 1);
    ASSERT_EQ(run.result, 1) << where;
    EXPECT_EQ(run.file.fileSize, tiff.size()) << where;
  }
}
