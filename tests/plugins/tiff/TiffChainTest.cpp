// Chain candidates: files laid along fragmented cluster chains of a hand-built table, sized by
// their IFDs' ends as well, and the embedded JPEG picture that gets a cluster list of its own.
#include <gtest/gtest.h>

#include "platform/ErrorCodes.h"
#include "tests/plugins/tiff/TiffFixtures.h"
#include "tests/support/TempDir.h"

using namespace tifftest;

namespace {

constexpr uint64_t kDataStart = 64;
// Four sectors of 512 bytes make clusters of 2048 bytes, the unit behind the sizes worked out
// below.
constexpr uint32_t kSectorsPerCluster = 4;

class TiffChainAnalysis : public testing::Test {
 protected:
  // Declared before the plugin, so the card is destroyed after it.
  TestCard card{4096};
  ZarnTiffRescue plugin;
  std::shared_ptr<FATTableInfo> table = handBuiltTable(kDataStart, kSectorsPerCluster);

  uint64_t lbaOf(uint32_t cluster) const { return table->convertClusterToLBA(cluster); }

  // Lays the file and analyses it from the same start, sectorOffset sectors into the first
  // cluster. The list must not be empty, since its front gives that start.
  ChainAnswer analyze(const std::vector<uint8_t>& file, const ClusterList& clusters, uint64_t sectorOffset = 0) {
    card.layAlongClusters(*table, clusters, sectorOffset, file);
    return analyzeChain(plugin, table, clusters, lbaOf(clusters.front()) + sectorOffset);
  }

  // Sectors of the first cluster that lie before the candidate's start count as outside too.
  void expectReadsInside(const ClusterList& clusters, uint64_t sectorOffset) {
    EXPECT_TRUE(card.sectorsReadOutside(TestCard::chainSectors(*table, clusters, sectorOffset)).empty());
  }
};

}  // namespace

TEST_F(TiffChainAnalysis, IfdWithoutCompressionIsKeptAndSizedByItsEnd) {
  const TiffBuilder tiff = stripFile({}, false);
  // The chain runs backwards and then forwards, so a reader that simply went on from cluster 9 to
  // the next sectors of the card would miss the file and be caught by the read check.
  const ClusterList clusters = {9, 5, 7};
  const ChainAnswer answer = analyze(tiff.bytes(), clusters);
  ASSERT_EQ(answer.result, 1);
  EXPECT_EQ(answer.file.fileSize, tiff.size()) << "the IFD and its values lie behind the strips";
  EXPECT_EQ(answer.extension(), "TIF");
  EXPECT_EQ(answer.file.restoreByPlugin, 0u);
  EXPECT_EQ(*answer.file.clusters, clusters) << "the host's chain stays";
  expectReadsInside(clusters, 0);
}

TEST_F(TiffChainAnalysis, FarthestStripWinsOverAnEarlierIfd) {
  TiffBuilder tiff;
  tiff.padTo(0x40);
  // The strip ends at 0x1000 + 0x900 = 0x1900, or 6400 bytes, far behind the IFD at 0x40. Four
  // clusters less three sectors leave 8192 - 1536 = 6656 bytes, so it just fits.
  const uint32_t ifd = tiff.appendIfd(imageEntries(tiff, 0x1000, 0x900));
  tiff.setFirstIfd(ifd);
  tiff.padTo(0x1900, 0x66);
  const ClusterList clusters = {30, 12, 44, 3};
  const ChainAnswer answer = analyze(tiff.bytes(), clusters, 3);
  ASSERT_EQ(answer.result, 1);
  EXPECT_EQ(answer.file.fileSize, 0x1900u);
  EXPECT_EQ(answer.file.startLBA, lbaOf(30) + 3);
  expectReadsInside(clusters, 3);
}

TEST_F(TiffChainAnalysis, RegionEndsWithTheChainCountedFromTheCandidatesStart) {
  // 4 KiB of chain, of which the candidate starts 1.5 KiB in: a size of 3000 does not fit.
  TiffBuilder tiff;
  // The strip overlaps the IFD, which does no harm here: only its end at 3000 matters.
  tiff.setFirstIfd(tiff.appendIfd(imageEntries(tiff, 8, 3000 - 8)));
  const ClusterList clusters = {9, 5};
  // From sector 3 on, 4096 - 1536 = 2560 bytes are left; from sector 0 all 4096 are there.
  EXPECT_EQ(analyze(tiff.bytes(), clusters, 3).result, 0);
  EXPECT_EQ(analyze(tiff.bytes(), clusters, 0).result, 1);
  // The sectors from offset 0 on include those of the first call, which started at sector 3.
  expectReadsInside(clusters, 0);
}

TEST_F(TiffChainAnalysis, ValueEndBeyond4GiBDoesNotWrapIntoTheChain) {
  const TiffBuilder probe;
  // The value would end at 0xFFFFFFF0 + 0x20 = 0x100000010. Cut to 32 bits that is 0x10, which
  // would seem to lie well inside the chain.
  EXPECT_EQ(analyze(stripFile({probe.raw(0x9999, BYTE, 0x20, 0xFFFFFFF0)}).bytes(), {9, 5, 7}).result, 0);
}

TEST_F(TiffChainAnalysis, EmbeddedJpegGetsTheClustersItOccupies) {
  constexpr uint32_t kJpegOffset = 5000, kJpegLength = 5000;
  TiffBuilder tiff;
  tiff.padTo(kJpegOffset, 0x11);
  const std::vector<uint8_t> jpeg = jpegBlock(kJpegLength);
  // 5000 is even, so append adds no padding and the picture starts exactly where the IFD will say.
  ASSERT_EQ(tiff.append(jpeg), kJpegOffset);
  const uint32_t preview = tiff.appendIfd({tiff.shorts(COMPRESSION, {6}), tiff.longs(JPEG_OFFSET, {kJpegOffset}),
                                           tiff.longs(JPEG_LENGTH, {kJpegLength})});
  // The 16 MiB strip cannot fit into seven clusters, which leaves the embedded picture as the
  // answer.
  tiff.setFirstIfd(tiff.appendIfd(imageEntries(tiff, 8, 1 << 24), preview));  // far beyond the chain

  // The candidate starts one sector into cluster 20; the picture's first byte lies 512 + 5000 bytes
  // into the chain (cluster 30, its third sector), its last byte in cluster 40.
  const ClusterList clusters = {20, 11, 30, 17, 25, 40, 41};
  const ChainAnswer answer = analyze(tiff.bytes(), clusters, 1);
  ASSERT_EQ(answer.result, 1);
  EXPECT_EQ(answer.extension(), "JPG");
  EXPECT_EQ(answer.file.restoreByPlugin, 1u);
  EXPECT_EQ(answer.file.fileSize, kJpegLength);
  // The first byte is at 5512 in the chain, and 5512 / 2048 gives index 2, cluster 30. The last is
  // at 512 + 9999 = 10511, index 5, cluster 40. Cluster 41 is not needed and drops out.
  EXPECT_EQ(*answer.file.clusters, (ClusterList{30, 17, 25, 40}));
  EXPECT_EQ(answer.file.startLBA, lbaOf(30) + 2);
  // The candidate starts on a sector boundary, so its extra sector does not change the remainder:
  // 5000 - 9 * 512 = 392.
  EXPECT_EQ(answer.file.startOffset, kJpegOffset % 512);
  expectReadsInside(clusters, 1);

  // The file writer hands back the list's first sector plus the record's sector offset.
  testsupport::TempDir dir;
  const std::string path = dir.file("preview.jpg");
  // The offset is counted from cluster 30, the front of the new list, and not from the candidate's
  // first cluster 20.
  const uint64_t sectorOffset = answer.file.startLBA - lbaOf(answer.file.clusters->front());
  ASSERT_LT(sectorOffset, kSectorsPerCluster);
  EXPECT_EQ(plugin.restoreSpecialFileFromCluster(table.get(), lbaOf(answer.file.clusters->front()) + sectorOffset,
                                                 answer.file.startOffset, answer.file.clusters.get(), path.c_str(),
                                                 answer.file.fileSize),
            1);
  EXPECT_EQ(readWholeFile(path), jpeg);
}

struct BadChainCase {
  const char* name;
  bool withTable;
  ClusterList clusters;
  int64_t startFromFirstCluster;  // sectors from the first cluster's first sector
};

class TiffBadChain : public TiffChainAnalysis, public testing::WithParamInterface<BadChainCase> {};

TEST_P(TiffBadChain, IsRefusedAsABadArgument) {
  // A good file is laid on the card, so that a refusal can only come from the arguments.
  card.layAlongClusters(*table, {9, 10}, 0, stripFile().bytes());
  const BadChainCase& c = GetParam();
  const auto candidateTable = c.withTable ? table : nullptr;
  // The start is counted from cluster 9 in each case, even when the list begins with another
  // cluster.
  const uint64_t startLBA = lbaOf(9) + c.startFromFirstCluster;
  const Raised analysis = raisedBy([&] { analyzeChain(plugin, candidateTable, c.clusters, startLBA); });
  EXPECT_EQ(analysis.code, ERROR_INVALID_PARAMETER);
  // Line and file of the raised error are compared as well as its code, so a change to the
  // position the plugin reports fails this test.
  EXPECT_EQ(analysis.line, 331u);
  EXPECT_EQ(analysis.file, "ZarnTiffRescue.cpp");

  testsupport::TempDir dir;
  const std::string path = dir.file("out.tif");
  // Writing out must refuse the same arguments as the analysis. Without clusters it gets a pointer
  // to an empty list, not a null pointer.
  const Raised restore = raisedBy([&] {
    plugin.restoreSpecialFileFromCluster(candidateTable.get(), startLBA, 0, &c.clusters, path.c_str(), 1500);
  });
  EXPECT_EQ(restore.code, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(restore.line, 1116u);
}

// In the first case the start is three sectors into cluster 9, one sector before the list's first
// cluster 10. The other two start properly but lack the list or the table.
INSTANTIATE_TEST_SUITE_P(Table, TiffBadChain,
                         testing::Values(BadChainCase{"StartBeforeTheFirstCluster", true, {10, 11}, 3},
                                         BadChainCase{"NoClusters", true, {}, 0},
                                         BadChainCase{"NoTable", false, {9, 10}, 0}),
                         [](const testing::TestParamInfo<BadChainCase>& param) { return param.param.name; });

TEST(TiffGeometry, ComesWithEveryCandidate) {
  ZarnTiffRescue plugin;
  // One instance sees cards of different sector sizes and cluster sizes one after the other.
  for (const uint32_t sectorSize : {512u, 4096u, 512u}) {
    TestCard card(1024, sectorSize);
    const TiffBuilder tiff = stripFile();
    card.lay(10, tiff.bytes());
    // The end sector is inclusive, hence the - 1.
    const RunAnswer run = analyzeRun(plugin, 10, 10 + sectorsFor(tiff.size(), sectorSize) - 1, sectorSize);
    EXPECT_EQ(run.result, 1) << sectorSize;
    EXPECT_EQ(run.file.fileSize, tiff.size()) << sectorSize;

    for (const uint32_t spc : {1u, 8u}) {
      const auto table = handBuiltTable(32, spc, sectorSize);
      // With one 512-byte sector per cluster these four clusters hold just 2048 bytes, the
      // tightest fit of the loop; with eight sectors of 4096 the file ends inside the first
      // cluster.
      const ClusterList clusters = {7, 3, 5, 4};
      card.layAlongClusters(*table, clusters, 0, tiff.bytes());
      const ChainAnswer chain = analyzeChain(plugin, table, clusters, table->convertClusterToLBA(7), sectorSize);
      EXPECT_EQ(chain.result, 1) << sectorSize << " " << spc;
      EXPECT_EQ(chain.file.fileSize, tiff.size()) << sectorSize << " " << spc;
    }
  }
}
