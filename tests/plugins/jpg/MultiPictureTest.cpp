/*
 * Runs the plug-in's whole analysis on multi-picture files laid into card images, and compares the
 * found records with the original bytes and with the index as exiftool reads it. A complete file
 * must come back as one record; otherwise each picture found gets a record of its own, and a lost
 * one is rebuilt from its thumbnail. The same files are tried as a run of sectors and as
 * fragmented chains. Further tests cover a chain that ends with the file and sectors that fail
 * inside the index. Joined files are cached by name and shared between tests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "common/QzException.h"
#include "plugins/jpg/ZarnJpgRescue.h"
#include "tests/plugins/jpg/JpegFixtures.h"

using namespace jpegtest;

namespace {

// The stored offset of an index entry: from the MPF header that make_mpo.py puts right behind APP1.
uint64_t storedOffset(const MpImage& image, const Bytes& first) { return image.start - (app1End(first) + 8); }

// The main picture is broken before joining, so the index still lists it with a valid place and
// length.
std::string lostSecondPicture() {
  const std::string path = workFolder().file("second-lost.jpg");
  writeFile(path, withMainPictureLost(readFile(pictures().second)));
  return path;
}

// Joins the pictures twice: the first file shows where the second picture lies, and the second
// file's third entry repeats that place. exiftool answers positions from the start of the file, so
// they are turned back into stored offsets. Entries count from 0, which makes entry 2 the third.
std::string overlappingEntry() {
  const auto& p = pictures();
  const std::string regular = makeMpo("three.mpo", {p.exif, p.second, p.second});
  const MpImage second = mpImages(regular)[1];
  const std::string entry = std::to_string(second.length) + ":" + std::to_string(storedOffset(second, readFile(p.exif)));
  return makeMpo("overlapping.mpo", {p.exif, p.second, p.second}, "--entry 2:" + entry);
}

struct MultiPictureCase {
  const char* name;
  std::function<std::string()> make;  // the file's path
  const char* oneFile;                // the extension of a one-file result; null for one file per picture
  size_t pictures = 0;                // the pictures found, one file each
  size_t lostPicture = 0;             // the picture rebuilt from its thumbnail, 0 for none
};

// Lets gtest print the case's name in place of its raw contents.
void PrintTo(const MultiPictureCase& c, std::ostream* out) { *out << c.name; }

// The name alone is the key, so a name reused with other pictures or options would get the earlier
// file. Equal calls share one file, as the twoOfThree calls here do.
std::string made(const char* name, std::vector<std::string> pictures, const std::string& options = "") {
  static std::map<std::string, std::string> files;
  auto& file = files[name];
  if (file.empty()) file = makeMpo(std::string(name) + ".mpo", pictures, options);
  return file;
}

// The paths are made by functions because this table is built before any test can check for the
// tools. A complete index gives "MPO", or "JPG" when the primary's type is 030000. A picture that
// is declared but absent, lost, of size zero or overlapping another leads to one file per picture.
const MultiPictureCase kCases[] = {
    {"TwoOfTwo", [] { return made("two", {pictures().exif, pictures().second}); }, "MPO"},
    {"BaselinePrimary", [] { return made("baseline", {pictures().exif, pictures().second}, "--primary-type 030000"); }, "JPG"},
    {"LittleEndian", [] { return made("little", {pictures().exif, pictures().second}, "--little-endian"); }, "MPO"},
    {"IccProfileBehindTheIndex", [] { return made("icc", {pictures().exif, pictures().second}, "--icc"); }, "MPO"},
    {"GapBetweenPictures", [] { return made("gap", {pictures().exif, pictures().second}, "--gap 700"); }, "MPO"},
    {"OnePicture", [] { return made("one", {pictures().exif}); }, "MPO"},
    {"TwoOfThree", [] { return made("twoOfThree", {pictures().exif, pictures().second}, "--declare 3"); }, nullptr, 2},
    {"SecondPictureLost", [] { return made("lost", {pictures().exif, lostSecondPicture()}); }, nullptr, 2, 1},
    {"EntryOfSizeZero", [] { return made("zero", {pictures().exif, pictures().second}, "--entry 1:0:0"); }, nullptr, 1},
    {"EntryOverlappingAFoundPicture",
     [] {
       // Kept for the whole program, so the two joins run once and not once per layout.
       static const std::string file = overlappingEntry();
       return file;
     },
     nullptr, 2},
};

class MultiPicture : public testing::TestWithParam<std::tuple<MultiPictureCase, Layout>> {};

}  // namespace

TEST_P(MultiPicture, GivesOneFileOrOneFilePerPictureFound) {
  // Has to come before make(), which runs those tools.
  REQUIRE_FIXTURE_TOOLS();
  const auto& [c, layout] = GetParam();
  const std::string path = c.make();
  const Bytes file = readFile(path);
  const std::vector<MpImage> index = mpImages(path);
  CardWithFile card(testFileName(), file, layout);
  const auto found = card.analyze();

  if (c.oneFile) {
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].extension, c.oneFile);
    EXPECT_EQ(found[0].fileSize, file.size());
    // With 0 the record's own place on the card must hold the finished file, so its bytes are
    // compared directly below.
    EXPECT_EQ(found[0].restoreByPlugin, 0u);
    const std::string extracted = workFolder().file(testFileName(".mpo"));
    writeFile(extracted, found[0].bytes);
    EXPECT_TRUE(found[0].bytes == file);
    // Reads the index again from the recovered bytes, to show that its offsets still lead to as
    // many pictures.
    EXPECT_EQ(mpImages(extracted).size(), index.size());
    return;
  }
  // Found records and index entries can be matched by number, because in these cases only pictures
  // at the end of the index go missing.
  ASSERT_EQ(found.size(), c.pictures);
  for (size_t k = 0; k < found.size(); ++k) {
    SCOPED_TRACE("picture " + std::to_string(k));
    EXPECT_EQ(found[k].extension, "JPG");
    const uint64_t start = k == 0 ? 0 : index[k].start;
    // A picture may begin inside a sector, so its place is a sector plus the bytes into it: a
    // start of 1300 gives the file's third sector and offset 276.
    EXPECT_EQ(found[k].startLBA, card.image.cardSectorOf(start));
    EXPECT_EQ(found[k].startOffset, start % kSectorSize);
    // 0 stands for no lost picture, so without the second condition the first picture would be
    // taken for a lost one in the other cases.
    if (k == c.lostPicture && k != 0) {
      EXPECT_EQ(found[k].restoreByPlugin, 1u);
      const std::string output = workFolder().file(testFileName(".thumbnail.jpg"));
      card.restore(found[k], output);
      // The lost picture was 320×240, so 120×90 shows that the output really is the thumbnail.
      EXPECT_EQ(expectDecodes(readFile(output)), std::make_pair(120, 90));
      continue;
    }
    EXPECT_EQ(found[k].restoreByPlugin, 0u);
    EXPECT_EQ(found[k].fileSize, index[k].length);
    EXPECT_TRUE(found[k].bytes == Bytes(file.begin() + static_cast<ptrdiff_t>(start),
                                        file.begin() + static_cast<ptrdiff_t>(start + index[k].length)));
    expectDecodes(found[k].bytes);
  }
}

// Ten cases times three layouts make 30 tests; the last layout also starts the file three sectors
// into its first cluster.
INSTANTIATE_TEST_SUITE_P(Cases, MultiPicture,
                         testing::Combine(testing::ValuesIn(kCases), testing::Values(kRun, kFragmented, kFragmentedWithOffset)),
                         CaseAndLayoutName());

// Declaring three pictures forces separate records, so the second picture gets a cluster list of
// its own, and that list must reach the very end of the chain.
TEST(MultiPicture, PictureEndingAtTheChainsLastByteGetsItsClusters) {
  REQUIRE_FIXTURE_TOOLS();
  const auto& p = pictures();
  const size_t unpadded = readFile(made("twoOfThree", {p.exif, p.second}, "--declare 3")).size();
  const Bytes first = readFile(p.exif);
  const std::string padded = workFolder().file("padded.jpg");
  // Fills the joined file up to a whole sector. With 100300 bytes, 460 lie in the last sector, so
  // 512 + 52 are added and the total is 100864, or 197 sectors. The extra 512 leave room for the
  // comment segment's own marker and length when the remainder alone would be too small.
  writeFile(padded, paddedTo(first, first.size() + kSectorSize + (kSectorSize - unpadded % kSectorSize)));
  const std::string path = makeMpo("tight.mpo", {padded, p.second}, "--declare 3");
  const Bytes file = readFile(path);
  ASSERT_EQ(file.size() % kSectorSize, 0u);
  // One sector per cluster and no clusters behind the file, so the last cluster is full and one
  // step too far would leave the chain.
  CardWithFile card(testFileName(), file, Layout{"Tight", 1, true, 0, 0});
  const auto found = card.analyze();
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1].clusters->back(), card.image.chainCandidate()->clusters->back());
  EXPECT_TRUE(found[1].bytes == readFile(p.second));
}

namespace {

// raises tells whether the error must reach the caller with its code or only cost the index.
struct IndexDefectCase {
  const char* name;
  uint32_t code;
  bool raises;
};

class DefectInTheIndex : public testing::TestWithParam<std::tuple<IndexDefectCase, Layout>> {};

}  // namespace

TEST_P(DefectInTheIndex, MeansNoIndexWhileAVanishedCardEndsTheRun) {
  REQUIRE_FIXTURE_TOOLS();
  const auto& [defect, layout] = GetParam();
  const auto& p = pictures();
  const std::string path = made("spread", {p.exif, p.second}, "--pad 2000");
  const Bytes file = readFile(path);
  // The failing sector covers at most 689 to 1711 bytes behind APP1, so it stays within the 2000
  // bytes of padding and clear of the segment's start.
  CardWithFile card(testFileName(), file, layout, {{app1End(file) + 1200, defect.code}});  // read by neither walk nor sizing
  if (defect.raises) {
    // The code must arrive unchanged; if nothing is thrown, errorOf itself records the failure.
    EXPECT_EQ(errorOf([&] { card.analyze(); }).getErrorCode(), defect.code);
    return;
  }
  const auto found = card.analyze();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].extension, "JPG");
  // Without an index only the first picture is reported, ending at its own end and not at the end
  // of the joined file.
  EXPECT_EQ(found[0].fileSize, mpImages(path)[0].length);
}

INSTANTIATE_TEST_SUITE_P(Cases, DefectInTheIndex,
                         testing::Combine(testing::Values(IndexDefectCase{"Code132", 132, false},
                                                          IndexDefectCase{"Code13", 13, false},
                                                          IndexDefectCase{"Code21", 21, true}),
                                          testing::Values(kRun, kFragmented)),
                         CaseAndLayoutName());
