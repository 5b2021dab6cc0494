/*
 * Lays generated JPEG files on card images, as contiguous runs or along cluster chains, and checks
 * what the JPEG plug-in reports and restores from them. A test makes its bytes, places them with a
 * layout, analyses the card while it is open and compares the answer with the bytes it started
 * from. Intact pictures have to come back with their exact size, while those whose main image is
 * lost are marked for the plug-in and rebuilt by a separate restore call. Most suites are
 * parameterised by layout, so that the run and the chain entry points are held to the same
 * results.
 */
#include "plugins/jpg/ZarnJpgRescue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "common/QzException.h"
#include "platform/ErrorCodes.h"
#include "tests/plugins/jpg/JpegFixtures.h"
#include "tests/support/ImageFile.h"
#include "tests/support/SmallDisk.h"

using namespace jpegtest;

namespace {

constexpr uint32_t kReadStep = 65536;  // the end-of-image search's 128 sectors

// A named way to make a picture. The bytes come from a function because the tables below are built
// before main runs, whereas the picture tools are only checked for at the start of each test.
struct Fixture {
  const char* name;
  std::function<Bytes()> make;
};

// GoogleTest finds this overload by argument lookup and prints the name instead of dumping the
// object's raw bytes.
void PrintTo(const Fixture& fixture, std::ostream* out) { *out << fixture.name; }

Bytes exif() { return readFile(pictures().exif); }

// The file the plug-in rebuilds from a picture whose main image is lost: SOI, APP1, and the thumbnail
// that exiftool extracts, from its first table on.
Bytes rebuiltThumbnail(const Bytes& picture) {
  // The thumbnail's own header, up to its first FF DB, is dropped: the rebuilt file gets a fresh
  // SOI and the picture's whole APP1 in its place. The copy from the picture starts at offset 2 to
  // leave out its SOI, which has already been written.
  const Bytes thumbnail = readFile(pictures().thumbnail);
  const Bytes dqt{0xFF, 0xDB};
  const auto tables = std::search(thumbnail.begin(), thumbnail.end(), dqt.begin(), dqt.end());
  Bytes file{0xFF, 0xD8};
  file.insert(file.end(), picture.begin() + 2, picture.begin() + static_cast<ptrdiff_t>(app1End(picture)));
  file.insert(file.end(), tables, thumbnail.end());
  return file;
}

std::string layoutName(const Layout& layout) { return layout.name; }

}  // namespace

// --- Signature ---------------------------------------------------------------------------------

namespace {

// One start of a file and the verdict expected for it. The length is what the plug-in is told,
// independent of how many bytes the buffer really holds.
struct SignatureCase {
  const char* name;
  Bytes bytes;
  unsigned long length;
  int accepted;
};

class Signature : public testing::TestWithParam<SignatureCase> {};

// Twelve bytes: SOI, the segment marker, its big-endian length at offsets 4 and 5, then "Exif" and
// two NULs. 0x14 and 0x9C give a length of 5276. The nul parameter replaces the byte at offset 10,
// the eleventh.
Bytes signature(uint8_t app, uint8_t lengthHigh, uint8_t lengthLow, char nul = 0) {
  return {0xFF, 0xD8, 0xFF, app, lengthHigh, lengthLow, 'E', 'x', 'i', 'f', static_cast<uint8_t>(nul), 0};
}

}  // namespace

TEST_P(Signature, AcceptsExifFirstWhateverItsLengthAbove10) {
  ZarnJpgRescue plugin;
  Bytes sector = GetParam().bytes;
  // Zero-filled to a full sector, so the buffer is large enough for each length the cases pass.
  sector.resize(kSectorSize);
  EXPECT_EQ(plugin.checkFileFormat(sector.data(), GetParam().length), GetParam().accepted);
}

// The length limit lies between 10, refused, and 11, accepted. A told length of 10 ends at the "f"
// of "Exif", so the NUL at offset 10 is out of reach and the signature is refused although the
// buffer holds it.
INSTANTIATE_TEST_SUITE_P(Cases, Signature,
                         testing::Values(SignatureCase{"ExifFirst", signature(0xE1, 0x14, 0x9C), kSectorSize, 1},
                                         SignatureCase{"LongestApp1", signature(0xE1, 0xFF, 0xFF), kSectorSize, 1},
                                         SignatureCase{"App1Of11", signature(0xE1, 0x00, 0x0B), kSectorSize, 1},
                                         SignatureCase{"App1Of10", signature(0xE1, 0x00, 0x0A), kSectorSize, 0},
                                         SignatureCase{"App1Of0", signature(0xE1, 0x00, 0x00), kSectorSize, 0},
                                         SignatureCase{"JfifFirst", signature(0xE0, 0x00, 0x10), kSectorSize, 0},
                                         SignatureCase{"NoNulBehindExif", signature(0xE1, 0x14, 0x9C, 'X'), kSectorSize, 0},
                                         SignatureCase{"FewerThan11Bytes", signature(0xE1, 0x14, 0x9C), 10, 0}),
                         [](const auto& test) { return test.param.name; });

// --- Sizing of intact pictures -----------------------------------------------------------------

namespace {

// The last two entries put the end-of-image on a read boundary. At 131073 bytes its FF is at
// offset 131071 and its D9 at 131072, on either side of a multiple of 65536; at 131072 bytes both
// fall just before it. The App13 entry carries a complete JPEG behind APP1, whose own end-of-image
// must not be taken for the picture's.
const Fixture kIntactPictures[] = {
    {"Exif", exif},
    {"Progressive", [] { return readFile(pictures().progressive); }},
    {"CommentBehindApp1", [] { return readFile(pictures().comment); }},
    {"XmpBehindExif", [] { return readFile(pictures().xmp); }},
    {"App3BehindApp1", [] { return withSegmentAfterApp1(exif(), 0xE3, Bytes(300, 0x5A)); }},
    {"ThumbnailInApp13", [] { return withSegmentAfterApp1(exif(), 0xED, readFile(pictures().thumbnail)); }},
    {"EndOfImageSplitByARead", [] { return paddedTo(exif(), 2 * kReadStep + 1); }},
    {"EndOfImageEndingARead", [] { return paddedTo(exif(), 2 * kReadStep); }},
};

const Layout kLargeClusters{"LargeClusters", 64};
const Layout kTightChain{"TightChain", 4, true, 0, 0};  // the end-of-image lies in the chain's last step
const Layout kLayouts[] = {kRun, kChain, kFragmented, kFragmentedWithOffset, kLargeClusters, kTightChain};

// Every picture is combined with every layout: 8 pictures and 6 layouts give 48 tests.
class IntactPicture : public testing::TestWithParam<std::tuple<Fixture, Layout>> {};

}  // namespace

TEST_P(IntactPicture, IsSizedByItsEndOfImageAndComesOutByteForByte) {
  REQUIRE_FIXTURE_TOOLS();
  const auto& [fixture, layout] = GetParam();
  const Bytes file = fixture.make();
  CardWithFile card(testFileName(), file, layout);
  const auto found = card.analyze();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].fileSize, file.size());
  EXPECT_EQ(found[0].extension, "JPG");
  EXPECT_EQ(found[0].restoreByPlugin, 0u);
  EXPECT_EQ(found[0].startLBA, card.image.fileStartLBA());
  EXPECT_EQ(found[0].startOffset, 0u);
  // A chain is described by its cluster list and a run by its last sector, so each kind is checked
  // by the field that carries its extent.
  if (card.image.isChain()) {
    EXPECT_EQ(*found[0].clusters, *card.image.chainCandidate()->clusters);
  } else {
    // endLBA is inclusive, hence the 1 taken off: 1024 bytes end in the second sector, start + 1,
    // and 1025 bytes in the third, start + 2.
    EXPECT_EQ(found[0].endLBA, card.image.fileStartLBA() + (file.size() - 1) / kSectorSize);
  }
  // Compared inside EXPECT_TRUE, which keeps a mismatch from printing both pictures byte by byte.
  EXPECT_TRUE(found[0].bytes == file);
  expectDecodes(found[0].bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, IntactPicture, testing::Combine(testing::ValuesIn(kIntactPictures), testing::ValuesIn(kLayouts)),
                         CaseAndLayoutName());

TEST(JpgRescue, EndOfImageInsideApp1DoesNotEndThePicture) {
  REQUIRE_FIXTURE_TOOLS();
  const Bytes file = exif();
  const Bytes eoi{0xFF, 0xD9};
  // Proves the premise first: without an FF D9 inside APP1 the size check below would pass and
  // show nothing. The search is bounded by the end of APP1 and returns that bound when it finds no
  // marker.
  ASSERT_NE(std::search(file.begin(), file.begin() + static_cast<ptrdiff_t>(app1End(file)), eoi.begin(), eoi.end()),
            file.begin() + static_cast<ptrdiff_t>(app1End(file)))
      << "the fixture's thumbnail ends inside APP1";
  CardWithFile card(testFileName(), file, kRun);
  const auto found = card.analyze();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].fileSize, file.size());
}

// --- Pictures without an end ---------------------------------------------------------------------

namespace {
class PictureWithoutEnd : public testing::TestWithParam<Layout> {};
}  // namespace

TEST_P(PictureWithoutEnd, RunsToTheEndOfItsRegion) {
  REQUIRE_FIXTURE_TOOLS();
  Bytes file = exif();
  // Cuts off the closing FF D9, so no end-of-image is left for the search to stop at.
  file.resize(file.size() - 2);
  CardWithFile card(testFileName(), file, GetParam());
  const auto found = card.analyze();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].fileSize, card.image.regionBytes());
  // Only the picture's own bytes are compared, as the reported size also covers what follows them
  // in the region.
  EXPECT_TRUE(std::equal(file.begin(), file.end(), found[0].bytes.begin()));
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureWithoutEnd, testing::Values(kRun, kFragmented, kFragmentedWithOffset),
                         [](const auto& test) { return layoutName(test.param); });

// --- Pictures that give no file ------------------------------------------------------------------

namespace {

const Fixture kNoPictures[] = {
    {"HeaderBrokenBeforeExif",
     [] {
       // Offset 3 is the second byte of the first marker, behind SOI and FF.
       Bytes jfif = exif();
       jfif[3] = 0xE0;  // APP1 taken for APP0, then a broken header: no EXIF segment was walked
       // The byte at app1End is the FF that opens the next segment; once cleared, the walk meets
       // no marker there.
       jfif[app1End(jfif)] = 0x00;
       return jfif;
     }},
    {"LostPictureWithoutThumbnail",
     [] {
       Bytes file = withMainPictureLost(exif());
       const Bytes soi{0xFF, 0xD8};
       // Starting at offset 2 skips the picture's own SOI, so the match is the thumbnail's.
       // Turning its D8 into 00 leaves nothing to recognise the thumbnail by, and with the main
       // picture lost too there is nothing to rebuild.
       const auto thumbnail = std::search(file.begin() + 2, file.end(), soi.begin(), soi.end());
       *(thumbnail + 1) = 0x00;
       return file;
     }},
};

class NoPicture : public testing::TestWithParam<std::tuple<Fixture, Layout>> {};

}  // namespace

TEST_P(NoPicture, GivesNoFile) {
  REQUIRE_FIXTURE_TOOLS();
  const auto& [fixture, layout] = GetParam();
  CardWithFile card(testFileName(), fixture.make(), layout);
  EXPECT_TRUE(card.analyze().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, NoPicture, testing::Combine(testing::ValuesIn(kNoPictures), testing::Values(kRun, kFragmented)),
                         CaseAndLayoutName());

// --- Lost main pictures, rebuilt from their thumbnail --------------------------------------------

namespace {

// The second entry adds a stray FF DB to APP1 outside the thumbnail. The rebuilt file must still
// begin its tables at the thumbnail's first one, not at the stray marker.
const Fixture kLostPictures[] = {
    {"LostPicture", [] { return withMainPictureLost(exif()); }},
    {"TableMarkerBehindTheThumbnail",
     [] { return withMainPictureLost(withBytesInApp1(exif(), {0x00, 0xFF, 0xDB, 0x00, 0x10})); }},
};

class LostPicture : public testing::TestWithParam<std::tuple<Fixture, Layout>> {};

}  // namespace

TEST_P(LostPicture, IsRebuiltFromItsThumbnailIntoAFileDjpegDecodes) {
  REQUIRE_FIXTURE_TOOLS();
  const auto& [fixture, layout] = GetParam();
  const Bytes file = fixture.make();
  // Worked out from the fixture alone, before the plug-in runs. The APP1 part comes from the
  // altered file, so bytes added to APP1 are expected in the output as well.
  const Bytes expected = rebuiltThumbnail(file);
  const CardImage image(testFileName(), file, layout);
  // Taken before the card is opened and compared at the very end, so it covers the analysis and
  // the restore alike.
  const std::string before = testsupport::fileDigest(image.path());
  OpenCard card(image.path());
  ZarnJpgRescue plugin;
  const auto found = analyze(plugin, image);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].restoreByPlugin, 1u);
  EXPECT_EQ(found[0].extension, "JPG");
  // The size has to be right at analysis time already, before anything has been rebuilt to disk.
  EXPECT_EQ(found[0].fileSize, expected.size());

  const std::string output = workFolder().file(testFileName(".jpg"));
  restore(plugin, image, found[0], output);
  EXPECT_TRUE(readFile(output) == expected);
  EXPECT_EQ(expectDecodes(readFile(output)), std::make_pair(120, 90));
  EXPECT_EQ(testsupport::fileDigest(image.path()), before) << "the card was written";
}

INSTANTIATE_TEST_SUITE_P(Cases, LostPicture,
                         testing::Combine(testing::ValuesIn(kLostPictures),
                                          testing::Values(kRun, kFragmented, kFragmentedWithOffset)),
                         CaseAndLayoutName());

// --- Defective sectors in APP1 -------------------------------------------------------------------

namespace {

// What a failing read in APP1 leads to: no file found, the intact picture found at its full size,
// or the read's error passed on to the caller.
enum class Outcome { NoFile, WholeFile, Raises };

// The code is the error raised by the sector's read. Codes 1, 13 and 132 only cost the thumbnail,
// while 2 and 21 end the analysis. An intact picture survives code 13 because its size does not
// depend on the thumbnail.
struct DefectCase {
  const char* name;
  bool pictureLost;
  uint32_t code;
  Outcome outcome;
};

class DefectInApp1 : public testing::TestWithParam<std::tuple<DefectCase, Layout>> {};

}  // namespace

TEST_P(DefectInApp1, MeansNoThumbnailWhileAVanishedCardEndsTheRun) {
  REQUIRE_FIXTURE_TOOLS();
  const auto& [defect, layout] = GetParam();
  const Bytes file = defect.pictureLost ? withMainPictureLost(exif()) : exif();
  // The failing sector starts at byte 5 * 512 = 2560 of the file.
  CardWithFile card(testFileName(), file, layout, {{5 * kSectorSize, defect.code}});  // inside APP1
  if (defect.outcome == Outcome::Raises) {
    EXPECT_EQ(errorOf([&] { card.analyze(); }).getErrorCode(), defect.code);
  } else {
    const auto found = card.analyze();
    ASSERT_EQ(found.size(), defect.outcome == Outcome::WholeFile ? 1u : 0u);
    if (!found.empty()) {
      EXPECT_EQ(found[0].fileSize, file.size());
    }
  }
  // Checked after every outcome: the running file end must be back at 0 even when the analysis was
  // left by an exception.
  EXPECT_EQ(card.plugin.getRunningFileEnd(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DefectInApp1,
                         testing::Combine(testing::Values(DefectCase{"Lost1", true, 1, Outcome::NoFile},
                                                          DefectCase{"Lost13", true, 13, Outcome::NoFile},
                                                          DefectCase{"Lost132", true, 132, Outcome::NoFile},
                                                          DefectCase{"Lost2", true, 2, Outcome::Raises},
                                                          DefectCase{"Lost21", true, 21, Outcome::Raises},
                                                          DefectCase{"Intact13", false, 13, Outcome::WholeFile}),
                                          testing::Values(kRun, kFragmented)),
                         CaseAndLayoutName());

// --- Restores ------------------------------------------------------------------------------------

namespace {

// Analyses one picture and keeps its card in a member, because the restore reads from the same
// open card after analyzed() has returned.
class Restore : public testing::TestWithParam<Layout> {
 protected:
  // Analyses a picture laid out as the test's layout says; the card stays open.
  Found analyzed(const Bytes& file) {
    m_card = std::make_unique<CardWithFile>(testFileName(), file, GetParam());
    const auto found = m_card->analyze();
    // ADD_FAILURE rather than ASSERT, since the fatal assertions can only be used in functions
    // returning void. The test therefore runs on, with an empty Found if there was none.
    if (found.size() != 1) ADD_FAILURE() << "the picture was not found";
    return found.empty() ? Found{} : found[0];
  }

  std::unique_ptr<CardWithFile> m_card;
};

}  // namespace

TEST_P(Restore, DoesNotHeedTheCarvingsCancel) {
  REQUIRE_FIXTURE_TOOLS();
  const Found found = analyzed(withMainPictureLost(exif()));
  // Cancelled after the analysis and before the restore, so the flag is still set while the file
  // is written; the full size shows that nothing was cut short.
  m_card->plugin.cancel();
  const std::string output = workFolder().file(testFileName(".jpg"));
  m_card->restore(found, output);
  EXPECT_EQ(std::filesystem::file_size(output), found.fileSize);
}

TEST_P(Restore, RaisesWhenTheFileCannotBeCreated) {
  REQUIRE_FIXTURE_TOOLS();
  const Found found = analyzed(withMainPictureLost(exif()));
  // The folder "none" does not exist, so creating the file fails.
  const QzIOException error = errorOf([&] { m_card->restore(found, workFolder().file("none/x.jpg")); });
  EXPECT_EQ(error.getErrorCode(), ERROR_FILE_NOT_FOUND);
  EXPECT_STREQ(error.getErrorFileName(), "ZarnJpgRescue.cpp");
  // The reported line number is part of what is checked: it is a fixed value that the plug-in has
  // to keep giving for this error, not one that follows its source.
  EXPECT_EQ(error.getErrorLineNo(), 1012u);
}

TEST_P(Restore, RaisesWhenTheDiskIsFull) {
  REQUIRE_FIXTURE_TOOLS();
  // With 4096 bytes of room, creating the file works and writing it fails, which separates this
  // error from the one above by its code and its line.
  testsupport::SmallDisk disk(4096);
  REQUIRE_SMALL_DISK(disk);
  const Found found = analyzed(withMainPictureLost(exif()));
  const QzIOException error = errorOf([&] { m_card->restore(found, disk.folder() + "x.jpg"); });
  EXPECT_EQ(error.getErrorCode(), ERROR_DISK_FULL);
  EXPECT_EQ(error.getErrorLineNo(), 1016u);
}

TEST_P(Restore, RaisesForAPictureThatHasNoThumbnailToRebuild) {
  REQUIRE_FIXTURE_TOOLS();
  // The intact picture is analysed normally, then handed to a restore meant for lost ones.
  Found found = analyzed(exif());
  const std::string output = workFolder().file(testFileName(".jpg"));
  const QzIOException error = errorOf([&] { m_card->restore(found, output); });
  EXPECT_EQ(error.getErrorCode(), ERROR_INVALID_DATA);
  // Runs and chains are restored by different methods, each reporting the error under its own
  // number.
  EXPECT_EQ(error.getErrorLineNo(), m_card->image.isChain() ? 1673u : 893u);
  EXPECT_FALSE(std::filesystem::exists(output));
}

INSTANTIATE_TEST_SUITE_P(Cases, Restore, testing::Values(kRun, kFragmentedWithOffset),
                         [](const auto& test) { return layoutName(test.param); });

TEST(JpgRescue, ChainCandidateBeforeItsFirstClusterIsRefused) {
  REQUIRE_FIXTURE_TOOLS();
  CardWithFile card(testFileName(), withMainPictureLost(exif()), kChain);
  auto candidate = card.image.chainCandidate();
  // One sector before the first cluster, a start that cannot be turned into a position within the
  // chain. Analysis and restore each have to refuse it themselves, as the host calls them
  // separately.
  candidate->startLBA -= 1;
  FileFormatClusterInfoVector files{candidate};
  const QzIOException analysis = errorOf([&] { card.plugin.analyzeFromCluster(files); });
  EXPECT_EQ(analysis.getErrorCode(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(analysis.getErrorLineNo(), 1123u);
  EXPECT_EQ(card.plugin.getRunningFileEnd(), 0);
  const QzIOException restore = errorOf([&] {
    card.plugin.restoreSpecialFileFromCluster(card.image.table().get(), candidate->startLBA, 0, candidate->clusters.get(),
                                         workFolder().file(testFileName(".jpg")).c_str(), 0);
  });
  EXPECT_EQ(restore.getErrorCode(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(restore.getErrorLineNo(), 1636u);
}

// --- Geometry and reads ----------------------------------------------------------------------

TEST(JpgRescue, EachCandidateBringsItsOwnGeometry) {
  REQUIRE_FIXTURE_TOOLS();
  const Bytes file = exif();
  // One instance serves all four layouts in turn. The order moves between chains and a run and
  // ends with another cluster size, so geometry kept from an earlier candidate would show as a
  // wrong file size.
  ZarnJpgRescue plugin;
  for (const Layout& layout : {kFragmented, kFragmentedWithOffset, kRun, kLargeClusters}) {
    const CardImage image(testFileName(layout.name), file, layout);
    OpenCard card(image.path());
    const auto found = analyze(plugin, image);
    ASSERT_EQ(found.size(), 1u) << layout.name;
    EXPECT_EQ(found[0].fileSize, file.size()) << layout.name;
  }
}

namespace {
class ChainReads : public testing::TestWithParam<Layout> {};
}  // namespace

TEST_P(ChainReads, TakeOneTransferPerRunOfSectorsNeverOnePerSector) {
  REQUIRE_FIXTURE_TOOLS();
  const Bytes file = exif();
  const CardImage image(testFileName(), file, GetParam());
  auto recording = std::make_shared<RecordingCard>(readFile(image.path()));
  OpenCard card(recording);
  ZarnJpgRescue plugin;
  ASSERT_EQ(analyze(plugin, image).size(), 1u);
  // The limit is a quarter of one read per sector: a file of 102400 bytes has 200 sectors and must
  // take fewer than 50 reads.
  EXPECT_LT(recording->reads(), file.size() / kSectorSize / 4);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChainReads,
                         testing::Values(Layout{"Contiguous", 8}, Layout{"Fragmented", 8, true}),
                         [](const auto& test) { return layoutName(test.param); });
