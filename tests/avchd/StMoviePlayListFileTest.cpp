/*
 * Checks the bytes of serialized playlist files, for a plain one-clip playlist and for 3D
 * playlists, against hand-computed offsets and hex text. A separate table covers the single byte
 * that encodes a time zone. The last table takes a valid two-item 3D record, spoils one thing in
 * it and expects the writer to throw at a given place in StMoviePlayListFile.cpp, so edits that
 * move code there need new numbers here.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "avchd/DatabaseSections.h"
#include "avchd/StMoviePlayListFile.h"
#include "tests/avchd/ByteView.h"
#include "tests/avchd/CaseTable.h"
#include "tests/avchd/DatabaseRecords.h"

using namespace avchdtest;

namespace {

TEST(PlayListFile, OneClipOfOneVideoAndOneAudioStream) {
  const Bytes bytes = avchd::recordBytes(playList(1));
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "MPLS0100");
  // The three section starts add up from the sizes: 40 + 18 = 58 for the play items, 58 + 92 = 150
  // for the marks and 150 + 20 = 170 for the extension.
  EXPECT_EQ(be32(bytes, 8), 58u);
  EXPECT_EQ(be32(bytes, 12), 150u);
  EXPECT_EQ(be32(bytes, 16), 170u);
  EXPECT_EQ(slice(bytes, 40, 18), fromHex("0000000E 00 01 0000" + zeros(8) + "0000"));
  // The nested lengths leave out their own bytes. The stream table's 0x2E is 46: 14 bytes of
  // counts and padding, then 16 for the video and 16 for the audio stream. The play item's 0x50
  // and the list's 0x58 enclose it.
  EXPECT_EQ(slice(bytes, 58, 92),
            fromHex("00000058 0000 0001 0000"
                    "0050 3030303030 4D325453 0001 00 00000000 00015F90" + zeros(8) + "00 00 0000"
                    "002E 0000 01 01 00 00" + zeros(8) +
                    "09 01 1011 000000000000 05 1B 64 000000"
                    "09 01 1100 000000000000 05 81 31 756E64"));
  EXPECT_EQ(slice(bytes, 150, 20), fromHex("00000010 0001 00 01 0000 00000000 FFFF 00000000"));
  // The third and fourth offsets behind the PLEX tag are zero here because a 2D playlist has
  // neither of the 3D blocks. 0x144 is 324, from 40 header bytes, a 4-byte length and 0x118 (280)
  // bytes.
  const std::string plex = "504C4558 00000000 00000144 00000000 00000000 00000000" + zeros(16) +
                           "00000118 0108 A000 00000000 FFFF 12 20240506070809 00 91 00" + zeros(255 + 4) +
                           "00000044 0001 0108 A000 00000000 FFFF 12 20240102100000 91 00" + zeros(24 + 16) +
                           "FFFFFFFF 0000";
  EXPECT_EQ(slice(bytes, 170, bytes.size() - 170),
            fromHex("000001A0 00000018 000000 01 1000 0100 00000018 0000018C" + plex));
}

// The length 0x16 (22) already counts two bytes that are not in this string; the cases append
// them, as a graphics entry or as padding.
const std::string kDependentTable = "0016 0000 09 01 1012 000000000000 05 20 64 000000 0002";

struct ThreeDimensionalCase {
  std::string name;
  size_t pgStreams;
  std::string table;
};

class ThreeDimensionalPlayList : public ::testing::TestWithParam<ThreeDimensionalCase> {};

TEST_P(ThreeDimensionalPlayList, HasTheExtraTimeAndTheDependentViewTables) {
  const Bytes bytes = avchd::recordBytes(playList(2, true, GetParam().pgStreams));
  const size_t plex = be32(bytes, 16) + 24;
  // The item block at 324 has 6 bytes in front and 66 per item, so two items end at 324 + 6 + 132
  // = 462. The extra time takes 32 bytes, which puts the dependent view tables at 494.
  EXPECT_EQ(be32(bytes, plex + 8), 324u);
  EXPECT_EQ(be32(bytes, plex + 16), 462u);
  EXPECT_EQ(be32(bytes, plex + 20), 494u);
  EXPECT_EQ(slice(bytes, plex + 462, 32), fromHex("0000001C 12 20240506070809" + zeros(20)));
  // The table appears twice, once for each of the two play items.
  EXPECT_EQ(slice(bytes, plex + 494, bytes.size() - plex - 494), fromHex(GetParam().table + GetParam().table));
}

INSTANTIATE_TEST_SUITE_P(Cases, ThreeDimensionalPlayList,
                         ::testing::Values(ThreeDimensionalCase{"OneGraphicsStream", 1, kDependentTable + "FF 00"},
                                           ThreeDimensionalCase{"NoGraphicsStreamIsPadded", 0,
                                                                kDependentTable + "0000"}),
                         CaseName());

struct ZoneCase {
  std::string name;
  int bias;
  uint8_t byte;
};

class TimeZoneByte : public ::testing::TestWithParam<ZoneCase> {};

// The date is left empty, so the seven bytes behind the zone must be zero.
TEST_P(TimeZoneByte, CarriesSignHoursAndHalfHour) {
  DatabaseOutput out;
  writeTimeInfo(out, ST_TIME_INFO::of(ST_TIME_ZONE::fromBias(GetParam().bias), {}));
  EXPECT_EQ(out.getBytes(), Bytes({GetParam().byte, 0, 0, 0, 0, 0, 0, 0}));
}

// The bias is in minutes and negative east of Greenwich. Bit 5 is set for zero or positive bias,
// the hours stand above bit 0, and bit 0 adds half an hour: 570 is 9 h 30, so 0x20 + 9 * 2 + 1 =
// 0x33. Nepal's 5 h 45 loses its last quarter and matches India's 0x0B.
INSTANTIATE_TEST_SUITE_P(Cases, TimeZoneByte,
                         ::testing::Values(ZoneCase{"Tokyo", -540, 0x12}, ZoneCase{"India", -330, 0x0B},
                                           ZoneCase{"Utc", 0, 0x20}, ZoneCase{"NewYork", 300, 0x2A},
                                           ZoneCase{"Nepal", -345, 0x0B}, ZoneCase{"Marquesas", 570, 0x33}),
                         CaseName());

struct CheckCase {
  std::string name;
  std::function<ST_MOVIE_PLAY_LIST_FILE()> record;
  uint32_t line;
};

class PlayListChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(PlayListChecks, ThrowAtTheirSite) {
  // Built outside the checked call, so an exception from making the record cannot pass for the
  // expected one.
  const ST_MOVIE_PLAY_LIST_FILE record = GetParam().record();
  expectThrowsAt([&] { avchd::recordBytes(record); }, 0xE0010006, "StMoviePlayListFile.cpp", GetParam().line);
}

// A valid 3D playlist of two items, changed.
std::function<ST_MOVIE_PLAY_LIST_FILE()> spoiled(std::function<void(ST_MOVIE_PLAY_LIST_FILE&)> change,
                                                 size_t items = 2) {
  return [change, items] {
    // Made with 3D data and one graphics stream because the cases reach into the dependent view
    // and into pgEntries[0].
    ST_MOVIE_PLAY_LIST_FILE record = playList(items, true, 1);
    change(record);
    return record;
  };
}

// Returns a reference into the record, so a case changes the record itself; the play items must
// not be empty.
ST_STN_TABLE& stn(ST_MOVIE_PLAY_LIST_FILE& r) { return r.playItems.front().stn; }
ST_PLAY_LIST_EXT_ITEM& view(ST_MOVIE_PLAY_LIST_FILE& r) { return r.extension.groups[0][0].items[0]; }

// Cases with the same number cover one check from different sides, such as no play item and 901 of
// them. The 901-item case changes nothing, as the record is already too long when built.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayListChecks,
    ::testing::Values(
        CheckCase{"DependentVideoFormat", spoiled([](auto& r) { view(r).videoFormat = 3; }), 159},
        CheckCase{"DependentFrameRate", spoiled([](auto& r) { view(r).frameRate = 2; }), 168},
        CheckCase{"NoItemTime", spoiled([](auto& r) { r.extension.itemTimes.clear(); }), 309},
        CheckCase{"MarkOfItem900", spoiled([](auto& r) { r.marks[1].playItemId.value = 900; }), 458},
        CheckCase{"901Marks", spoiled([](auto& r) { r.marks.resize(901); }), 480},
        CheckCase{"VideoFormat", spoiled([](auto& r) { stn(r).videoEntries[0].attributes.videoFormat = 0; }), 513},
        CheckCase{"FrameRate", spoiled([](auto& r) { stn(r).videoEntries[0].attributes.frameRate = 8; }), 522},
        CheckCase{"AudioPresentationType",
                  spoiled([](auto& r) { stn(r).audioEntries[0].attributes.audioPresentationType = 4; }), 535},
        CheckCase{"SamplingFrequency", spoiled([](auto& r) { stn(r).audioEntries[0].attributes.samplingFrequency = 0; }),
                  541},
        CheckCase{"CodingType", spoiled([](auto& r) { stn(r).pgEntries[0].attributes.streamCodingType = 0x20; }), 560},
        CheckCase{"EmptyStreamTable", spoiled([](auto& r) { stn(r) = ST_STN_TABLE(); }), 593},
        CheckCase{"TwoVideoEntries", spoiled([](auto& r) { stn(r).videoEntries.push_back(stn(r).videoEntries[0]); }),
                  601},
        CheckCase{"FiveAudioEntries", spoiled([](auto& r) { stn(r).audioEntries.resize(5, stn(r).audioEntries[0]); }),
                  601},
        CheckCase{"NoPlayItem", spoiled([](auto& r) { r.playItems.clear(); }), 673},
        CheckCase{"901PlayItems", spoiled([](auto&) {}, 901), 673}),
    CaseName());

}  // namespace
