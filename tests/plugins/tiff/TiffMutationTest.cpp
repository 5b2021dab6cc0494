// Damaged files of every kind the walk knows, made by changing bytes of a complete one at random:
// no analysis crashes, loops or reads outside its region.
#include <gtest/gtest.h>

#include <random>

#include "tests/plugins/tiff/TiffFixtures.h"

using namespace tifftest;

namespace {

// A camera file with maker, SubIFDs, an Exif IFD with a maker note, and an embedded JPEG.
std::vector<uint8_t> cameraFile() {
  TiffBuilder tiff;
  const uint32_t jpeg = tiff.append(jpegBlock(700));
  const uint32_t note = tiff.append({'Q', 'U', 'O', 'R', 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0x28, 0xB0, 4, 0, 1, 0, 0, 0,
                                     0x40, 0, 0, 0, 0, 0, 0, 0});
  const uint32_t exif = tiff.appendIfd({tiff.raw(MAKER_NOTE, UNDEFINED, 30, note)});
  const uint32_t sub = tiff.appendIfd(imageEntries(tiff, jpeg, 700, 6));
  const uint32_t next = tiff.appendIfd(imageEntries(tiff, 8, 700, 1));
  auto entries = imageEntries(tiff, 8, 700);
  entries.push_back(tiff.ascii(MAKE, "QUOR"));
  entries.push_back(tiff.ascii(MODEL, "TQVR-B200"));
  entries.push_back(tiff.longs(SUB_IFDS, {sub, next}));
  entries.push_back(tiff.longs(EXIF_IFD, {exif}));
  tiff.setFirstIfd(tiff.appendIfd(entries, next));
  return tiff.bytes();
}

}  // namespace

TEST(TiffMutation, DamagedFilesStayInsideTheirRegion) {
  TestCard card(1024);
  ZarnTiffRescue plugin;
  const auto table = handBuiltTable(64, 2);
  const std::vector<std::vector<uint8_t>> originals = {cameraFile(), stripFile().bytes()};
  std::mt19937 random(20240607);
  for (int round = 0; round < 1500; ++round) {
    std::vector<uint8_t> file = originals[round % originals.size()];
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < changes; ++i) file[random() % file.size()] = static_cast<uint8_t>(random());

    card.lay(kFileLBA, file);
    card.card().clearReads();
    const uint64_t endLBA = kFileLBA + sectorsFor(file.size()) - 1;
    analyzeRun(plugin, kFileLBA, endLBA);
    ASSERT_TRUE(card.sectorsReadOutside(TestCard::sectorRange(kFileLBA, endLBA)).empty()) << "round " << round;

    const ClusterList clusters = {40, 31, 50, 12};
    card.layAlongClusters(*table, clusters, 1, file);
    card.card().clearReads();
    analyzeChain(plugin, table, clusters, table->convertClusterToLBA(40) + 1);
    ASSERT_TRUE(card.sectorsReadOutside(TestCard::chainSectors(*table, clusters, 1)).empty()) << "round " << round;
  }
}
