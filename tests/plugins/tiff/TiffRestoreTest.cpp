// Writing found files out: byte for byte from a card image that stays untouched, and a failure to
// read, create or write that is raised instead of answered with success.
#include <gtest/gtest.h>

#include "common/QzSectorStream.h"
#include "platform/ErrorCodes.h"
#include "tests/plugins/tiff/TiffFixtures.h"
#include "tests/support/ImageFile.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempDir.h"

using namespace tifftest;

TEST(TiffRestore, CopiesTheFileFromACardImageWithoutWritingToIt) {
  testsupport::TempDir dir;
  const std::string image = dir.file("card.img");
  testsupport::createImage(image, 2 << 20);
  const TiffBuilder tiff = stripFile();
  testsupport::writeBytes(image, kFileLBA * 512, tiff.bytes());
  // Taken after the file is laid into the image, so that the comparison at the end covers only
  // what analysis and restoring do.
  const std::string before = testsupport::fileDigest(image);

  // Drops any stream instance an earlier test left behind, so that the one opened below belongs to
  // this image.
  QzSectorStream::ReleaseInstance();
  {
    testsupport::ScopedDrive drive('U', image);
    QzSectorStream::GetInstance()->OpenDrive('U');
    ZarnTiffRescue plugin;
    const RunAnswer answer = analyzeRun(plugin, kFileLBA, kFileLBA + 40);
    ASSERT_EQ(answer.result, 1);

    const std::string run = dir.file("run.tif");
    // The region runs through sector 140, far beyond the file, so the copy has to stop at the
    // analysed size for the bytes to match.
    EXPECT_EQ(plugin.restoreSpecialFileFromSector(answer.file.startLBA, answer.file.startOffset, kFileLBA + 40,
                                                  run.c_str(), answer.file.fileSize),
              1);
    EXPECT_EQ(readWholeFile(run), tiff.bytes());

    // The same bytes along a chain that starts with the file's first cluster.
    const auto table = handBuiltTable(kFileLBA, 8);
    // Cluster 2 starts at sector 100 and each cluster has 8 sectors, so the chain covers sectors
    // 100 to 123 without a gap.
    const ClusterList clusters = {2, 3, 4};
    const std::string chain = dir.file("chain.tif");
    EXPECT_EQ(plugin.restoreSpecialFileFromCluster(table.get(), kFileLBA, 0, &clusters, chain.c_str(), tiff.size()), 1);
    EXPECT_EQ(readWholeFile(chain), tiff.bytes());
    // Released while the drive object still exists, so that the stream does not outlive the drive
    // it has open.
    QzSectorStream::ReleaseInstance();
  }
  EXPECT_EQ(testsupport::fileDigest(image), before);
}

TEST(TiffRestore, ReplacesAnExistingFile) {
  testsupport::TempDir dir;
  TestCard card(1024);
  card.lay(10, stripFile().bytes());
  const std::string path = dir.file("out.tif");
  writeWholeFile(path, std::vector<uint8_t>(5000, 0x77));
  ZarnTiffRescue plugin;
  // The new file is shorter than the old one: if the old 5000 bytes were not cut off, 3500 of them
  // would remain behind the 1500 written.
  ASSERT_EQ(plugin.restoreSpecialFileFromSector(10, 0, 20, path.c_str(), 1500), 1);
  EXPECT_EQ(readWholeFile(path), card.bytesAt(10 * 512, 1500));
}

TEST(TiffRestore, PadsWithZerosWhereTheRegionEndsBeforeTheFile) {
  testsupport::TempDir dir;
  TestCard card(1024);
  const std::string path = dir.file("out.tif");
  ZarnTiffRescue plugin;
  // Sectors 10 and 11 both belong to the region and hold 1024 bytes. From offset 100 that leaves
  // 924, so 76 zeros make up the requested 1000.
  ASSERT_EQ(plugin.restoreSpecialFileFromSector(10, 100, 11, path.c_str(), 1000), 1);
  std::vector<uint8_t> expected = card.bytesAt(10 * 512 + 100, 1024 - 100);
  expected.resize(1000, 0);
  EXPECT_EQ(readWholeFile(path), expected);
  EXPECT_TRUE(card.sectorsReadOutside(TestCard::sectorRange(10, 11)).empty());
}

TEST(TiffRestore, IsNotStoppedByACancelledCarvingRun) {
  testsupport::TempDir dir;
  TestCard card(1024);
  ZarnTiffRescue plugin;
  // Cancelled before the call, so a restore that heeded the flag would not deliver the 3000 bytes
  // compared below.
  plugin.cancel();
  const std::string path = dir.file("out.jpg");
  ASSERT_EQ(plugin.restoreSpecialFileFromSector(10, 0, 20, path.c_str(), 3000), 1);
  EXPECT_EQ(readWholeFile(path), card.bytesAt(10 * 512, 3000));
}

// One failure with the code and line its exception must carry; the sector call and the cluster
// call are both held to the same values.
struct RestoreFailureCase {
  const char* name;
  const char* path;  // in the test's folder unless absolute
  uint64_t startOffset;
  unsigned long code;
  unsigned long line;
};

class TiffRestoreFailure : public testing::TestWithParam<RestoreFailureCase> {};

TEST_P(TiffRestoreFailure, IsRaised) {
  testsupport::TempDir dir;
  TestCard card(1024);
  const RestoreFailureCase& c = GetParam();
  const std::string path = c.path[0] == '/' ? std::string(c.path) : dir.file(c.path);
  ZarnTiffRescue plugin;
  const auto table = handBuiltTable(8, 4);
  const ClusterList clusters = {2, 3};  // sectors 8 to 15

  // Sectors 8 to 15 are the ones the two clusters cover, so both calls get the same 4096 bytes to
  // read from.
  const Raised run =
      raisedBy([&] { plugin.restoreSpecialFileFromSector(8, c.startOffset, 15, path.c_str(), 1500); });
  EXPECT_EQ(run.code, c.code);
  EXPECT_EQ(run.line, c.line);
  EXPECT_EQ(run.file, "ZarnTiffRescue.cpp");
  const Raised chain =
      raisedBy([&] { plugin.restoreSpecialFileFromCluster(table.get(), 8, c.startOffset, &clusters, path.c_str(), 1500); });
  EXPECT_EQ(chain.code, c.code);
  EXPECT_EQ(chain.line, c.line);
}

// The region holds 4096 bytes, so offset 4097 lies one byte past its end. The folder "missing" is
// never created in the fresh temporary folder, and /dev/null exists but is a device. The lines are
// compared exactly, so a change to those the plugin reports has to be repeated here.
INSTANTIATE_TEST_SUITE_P(
    Table, TiffRestoreFailure,
    testing::Values(RestoreFailureCase{"StartBeyondTheRegion", "out.tif", 8 * 512 + 1, ERROR_INVALID_PARAMETER, 1180},
                    RestoreFailureCase{"FolderMissing", "missing/out.tif", 0, ERROR_FILE_NOT_FOUND, 1190},
                    RestoreFailureCase{"NoPlainFile", "/dev/null", 0, ERROR_ACCESS_DENIED, 1190}),
    [](const testing::TestParamInfo<RestoreFailureCase>& param) { return param.param.name; });

TEST(TiffRestore, FullDiskIsRaised) {
  testsupport::SmallDisk disk(64 * 1024);
  REQUIRE_SMALL_DISK(disk);
  TestCard card(1024);
  ZarnTiffRescue plugin;
  // The name is appended without a separator, so folder() has to end in one for the file to land
  // on the small disk.
  const std::string path = disk.folder() + "out.tif";
  // Sectors 100 to 600 hold 256512 bytes, more than the 204800 requested, so the region does not
  // run short; the 64 KiB disk does.
  const Raised raised = raisedBy([&] { plugin.restoreSpecialFileFromSector(100, 0, 600, path.c_str(), 200 * 1024); });
  EXPECT_EQ(raised.code, ERROR_DISK_FULL);
  EXPECT_EQ(raised.line, 1200u);
}
