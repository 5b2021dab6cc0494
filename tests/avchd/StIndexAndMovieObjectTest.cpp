/*
 * Checks the bytes that avchd::recordBytes makes of index table and movie object records. Some
 * tests compare whole sections or single offsets with hand-built hex text, and the movie object
 * bytes are also saved to a folder and parsed by libbluray. The others run over case tables: flag
 * settings that must give a certain 16-bit word, and spoiled records that must be refused with
 * error 0xE0010006 at a given place in the sources. Moving code in those sources therefore means
 * updating the tables here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "avchd/DatabaseSections.h"
#include "avchd/StIndexTableFile.h"
#include "avchd/StMovieObjectFile.h"
#include "tests/avchd/BlurayReader.h"
#include "tests/avchd/ByteView.h"
#include "tests/avchd/CaseTable.h"
#include "tests/support/TempDir.h"

using namespace avchdtest;

namespace {

// Gives one title per playlist. Titles take the movie object ids from 1 up, so the top menu gets
// the next one: three playlists give titles 1 to 3 and top menu 4. The flags alwaysOne and
// family60 are already set, so a test of another combination has to clear them.
ST_INDEX_TABLE_FILE indexTable(uint16_t playlists) {
  ST_INDEX_TABLE_FILE record;
  record.topMenuMobjId.value = static_cast<uint16_t>(playlists + 1);
  record.numberOfTitles.value = playlists;
  record.playlistCount.value = playlists;
  record.extension.alwaysOne = 1;
  record.extension.family60 = 1;
  record.extension.creation = ST_TIME_INFO::of(ST_TIME_ZONE::fromBias(0), {0x20, 0x24, 0x12, 0x31, 0x23, 0x59, 0x58});
  return record;
}

TEST(IndexTableFile, OnePlaylistIsOneTitle) {
  const Bytes bytes = avchd::recordBytes(indexTable(1));
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "INDX0100");
  // The sections lie back to back: 40 header bytes and a 38-byte section end at 78, and the
  // 42-byte title table ends at 120, where the extension starts.
  EXPECT_EQ(be32(bytes, 8), 78u);
  EXPECT_EQ(be32(bytes, 12), 120u);
  EXPECT_EQ(slice(bytes, 40, 38), fromHex("00000022 8000" + zeros(32)));
  // The length does not count its own four bytes: 0x26 is 38, made of 12 for first playback, 12
  // for the top menu, 2 for the title count and 12 for the one title.
  EXPECT_EQ(slice(bytes, 78, 42), fromHex("00000026 40000000 4000 0000 00000000 40000000 4000 0002 00000000 0001"
                                          "40000000 0000 0001 00000000"));
  // 0x162 is the second block's offset from the IDEX tag: 40 header bytes, a 4-byte length and
  // 0x136 (310) bytes of content make 354.
  const std::string idex = "49444558 00000000 00000162 00000000" + zeros(24) +
                           "00000136 0108 A000" + zeros(32) + "000A FFFF 20 20241231235958 00 91 00" + zeros(259) +
                           "00000018 00000002 0000 00000002 0000 0001 3030303030 01 0000 0000";
  // The lengths nest: IDEX takes 354 + 28 = 382 bytes (0x17E), and the outer length adds the 20
  // header bytes behind itself, giving 402 (0x192).
  EXPECT_EQ(slice(bytes, 120, bytes.size() - 120),
            fromHex("00000192 00000018 000000 01 1000 0100 00000018 0000017E" + idex));
}

TEST(IndexTableFile, TitlesReferToTheirMovieObjects) {
  const Bytes bytes = avchd::recordBytes(indexTable(3));
  // The table needs 30 bytes before its first title, then 12 per title, and an entry holds its
  // object id 6 bytes in.
  EXPECT_EQ(be32(bytes, 12), 78u + 30 + 36);
  EXPECT_EQ(be16(bytes, 78 + 22), 4);  // top menu
  for (uint16_t k = 0; k < 3; ++k) EXPECT_EQ(be16(bytes, 78 + 30 + 12 * k + 6), k + 1);
  // Skips the 24-byte extension header and the first IDEX block. Playlist entries start 18 bytes
  // into the second block and take 10 bytes, so the third lies 20 further on, with its number in
  // its last two bytes at 20 + 8.
  const size_t blockB = be32(bytes, 12) + 24 + 354;
  EXPECT_EQ(std::string(bytes.begin() + blockB + 18 + 20, bytes.begin() + blockB + 23 + 20), "00002");
  EXPECT_EQ(be16(bytes, blockB + 18 + 28), 2);
}

struct FlagCase {
  std::string name;
  std::function<void(ST_INDEX_EXTENSION_DATA&)> set;
  uint16_t bits;
};

class IndexFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(IndexFlags, ArePackedAfterTwoZeroBits) {
  ST_INDEX_TABLE_FILE record = indexTable(1);
  // With family60 left on, the Family50 case would set both families, which the writer refuses.
  record.extension.family60 = 0;
  GetParam().set(record.extension);
  const Bytes bytes = avchd::recordBytes(record);
  EXPECT_EQ(be16(bytes, 120 + 24 + 40 + 40), GetParam().bits);
}

INSTANTIATE_TEST_SUITE_P(Cases, IndexFlags,
                         ::testing::Values(FlagCase{"NeitherFamily", [](auto&) {}, 0x0002},
                                           FlagCase{"Family50", [](auto& e) { e.family50 = 1; }, 0x0006},
                                           FlagCase{"ThreeDimensionalFamily60",
                                                    [](auto& e) {
                                                      // The expected 0x344A is 0x000A from alwaysOne and
                                                      // family60 plus 0x3440 from the two 3D flags, the
                                                      // format and the rate.
                                                      e.family60 = 1;
                                                      e.lastClipIs3d = 1;
                                                      e.has3d = 1;
                                                      e.format3d = 4;
                                                      e.rate3d = 4;
                                                    },
                                                    0x344A}),
                         CaseName());

const std::string kJumpTitle1 = "21810000 00000001 00000000";
const std::string kBreak = "00020000 00000000 00000000";

// A command is 12 bytes with its operand in the middle four. The text is 26 characters and a
// terminator, so 32 is enough.
std::string playPlayList(int p) {
  char text[32];
  std::snprintf(text, sizeof text, "22800000 %08X 00000000", p);
  return text;
}

std::string jumpTitle(int t) {
  char text[32];
  std::snprintf(text, sizeof text, "21810000 %08X 00000000", t);
  return text;
}

TEST(MovieObjectFile, TitlesPlayTheirPlaylistAndGoOn) {
  ST_MOVIE_OBJECT_FILE record;
  // Two objects are first playback and top menu, which leaves three titles. A title plays the
  // playlist one below its own number and jumps to the next title; the last has no jump, so its
  // command count is 2 instead of 3.
  record.numberOfMovieObjects.value = 5;
  const Bytes bytes = avchd::recordBytes(record);
  const std::string objects = "8000 0002" + kJumpTitle1 + kBreak +                                 // first playback
                              "8000 0003" + playPlayList(0) + jumpTitle(2) + kBreak +              // title 1
                              "8000 0003" + playPlayList(1) + jumpTitle(3) + kBreak +              // title 2
                              "8000 0002" + playPlayList(2) + kBreak +                             // title 3
                              "8000 0002" + kJumpTitle1 + kBreak;                                  // top menu
  const Bytes movieObjects = fromHex("00000000 0005" + objects);
  Bytes expected = fromHex("4D4F424A 30313030 00000000" + zeros(28));
  // The length covers only what follows it, so the objects are built first and measured.
  const auto length = bigEndian32(static_cast<uint32_t>(movieObjects.size()));
  expected.insert(expected.end(), length.begin(), length.end());
  expected.insert(expected.end(), movieObjects.begin(), movieObjects.end());
  EXPECT_EQ(bytes, expected);

  testsupport::TempDir dir;
  saveBytes(dir.file("MOVIEOBJ.BDM"), bytes);
  struct mobj_objects* parsed = bd_read_mobj(dir.file("MOVIEOBJ.BDM").c_str());
  EXPECT_NE(parsed, nullptr) << "libbluray refused the file";
  bd_free_mobj(parsed);
}

struct CheckCase {
  std::string name;
  std::function<void()> write;
  std::string file;
  uint32_t line;
};

class IndexAndMovieObjectChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(IndexAndMovieObjectChecks, ThrowAtTheirSite) {
  expectThrowsAt(GetParam().write, 0xE0010006, GetParam().file, GetParam().line);
}

std::function<void()> movieObjects(uint16_t count) {
  // Writing is put off until expectThrowsAt calls the function; otherwise the exception would
  // escape while the case table is being set up.
  return [count] {
    ST_MOVIE_OBJECT_FILE record;
    record.numberOfMovieObjects.value = count;
    avchd::recordBytes(record);
  };
}

std::function<void()> spoiledIndex(std::function<void(ST_INDEX_TABLE_FILE&)> change) {
  return [change] {
    // Starts from a record that differs from a valid one only by the change, so no other check can
    // fire first.
    ST_INDEX_TABLE_FILE record = indexTable(2);
    change(record);
    avchd::recordBytes(record);
  };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexAndMovieObjectChecks,
    ::testing::Values(
        CheckCase{"TwoMovieObjects", movieObjects(2), "StMovieObjectFile.cpp", 37},
        CheckCase{"1002MovieObjects", movieObjects(1002), "StMovieObjectFile.cpp", 37},
        CheckCase{"NoPlaylist", spoiledIndex([](auto& r) { r.playlistCount.value = 0; }), "StIndexTableFile.cpp", 97},
        CheckCase{"1000Playlists", spoiledIndex([](auto& r) { r.playlistCount.value = 1000; }), "StIndexTableFile.cpp",
                  97},
        CheckCase{"BothFamilies", spoiledIndex([](auto& r) { r.extension.family50 = 1; }), "StIndexTableFile.cpp", 136},
        CheckCase{"NoFamilyFlag",
                  spoiledIndex([](auto& r) {
                    // Clearing family60 alone is not enough: alwaysOne by itself is accepted, as
                    // the NeitherFamily case shows.
                    r.extension.family60 = 0;
                    r.extension.alwaysOne = 0;
                  }),
                  "StIndexTableFile.cpp", 140},
        CheckCase{"NoTitle", spoiledIndex([](auto& r) { r.numberOfTitles.value = 0; }), "StIndexTableFile.cpp", 257},
        CheckCase{"1000Titles", spoiledIndex([](auto& r) { r.numberOfTitles.value = 1000; }), "StIndexTableFile.cpp",
                  257}),
    CaseName());

}  // namespace
