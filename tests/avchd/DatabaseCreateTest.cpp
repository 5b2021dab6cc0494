/*
 * Rebuilds AVCHD trees from synthetic clips and checks them both through libbluray and byte by
 * byte. A test saves clips in a temporary folder, passes their paths with a root to the builder,
 * and then looks at the tree and at what is left of the saved files: a stream taken into the tree
 * is moved, one that is left out stays. The later tests cover cancelled and failing rebuilds,
 * where existing files and saved streams must survive, and match the exception's code and reported
 * place.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "avchd/DatabaseCreate.h"
#include "platform/ErrorCodes.h"
#include "tests/avchd/BlurayReader.h"
#include "tests/avchd/ByteView.h"
#include "tests/avchd/CaseTable.h"
#include "tests/avchd/SourcePackets.h"
#include "tests/support/TempDir.h"

using namespace avchdtest;
namespace fs = std::filesystem;

namespace {

// A time on 1 May 2024 in BCD, so the arguments are hexadecimal digits read as decimal: at(0x10,
// 0x05) is 10:05. Below ten, at(1, 2) is the same as at(0x01, 0x02).
Bcd7 at(uint8_t hour, uint8_t minute) { return {0x20, 0x24, 0x05, 0x01, hour, minute, 0x00}; }

class DatabaseRebuild : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "JST-9", 1);  // nine hours ahead of UTC, no daylight saving
    // Makes the C library take up the zone just set, before the builder turns any time into local
    // time.
    tzset();
    keepBlurayCacheIn(m_dir.file("cache"));
    // Only the folder for the saved clips is made. The root stays absent, so a test can tell from
    // its absence that the builder wrote nothing.
    fs::create_directories(m_dir.path() / "saved");
  }

  std::string saveClip(const std::string& name, const ClipSpec& spec) {
    const std::string path = (m_dir.path() / "saved" / name).string();
    saveBytes(path, syntheticClip(spec));
    return path;
  }

  // The tests use frame-rate code 4 for the 60 family, 3 for the 50 family and 2 for a rate of
  // neither, so a plain call gives a 1920 wide clip of the 60 family.
  static ClipSpec recordedAt(const Bcd7& time, uint32_t width = 1920, uint8_t frameRate = 4) {
    ClipSpec spec;
    spec.recordingTime = time;
    spec.width = width;
    spec.frameRate = frameRate;
    return spec;
  }

  std::string root() const { return m_dir.file("card"); }
  fs::path bdmv() const { return fs::path(root()) / "PRIVATE" / "AVCHD" / "BDMV"; }
  std::vector<TitleSummary> titles() const { return readTitles((fs::path(root()) / "PRIVATE" / "AVCHD").string()); }

  testsupport::TempDir m_dir;
};

std::vector<std::string> clipIds(const TitleSummary& title) {
  std::vector<std::string> ids;
  for (const ClipSummary& clip : title.clips) ids.push_back(clip.id);
  return ids;
}

TEST_F(DatabaseRebuild, ClipsArePlayedInRecordingOrder) {
  // The order of the arguments, 10:05, 10:10, 10:00, differs from the order of the times, so the
  // third path has to become 00000.
  const std::string at1005 = saveClip("a.MTS", recordedAt(at(0x10, 0x05)));
  const std::string at1010 = saveClip("b.MTS", recordedAt(at(0x10, 0x10)));
  const std::string at1000 = saveClip("c.MTS", recordedAt(at(0x10, 0x00)));
  // Read before the rebuild, which moves the file away.
  const Bytes earliest = loadBytes(at1000);
  DatabaseCreate builder;
  builder.create({at1005, at1010, at1000}, root());

  const auto list = titles();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(clipIds(list[0]), (std::vector<std::string>{"00000", "00001", "00002"}));
  EXPECT_EQ(list[0].chapters, 3u);
  EXPECT_EQ(loadBytes((bdmv() / "STREAM" / "00000.MTS").string()), earliest);
  EXPECT_FALSE(fs::exists(at1000));
  for (const char* name : {"00000.CPI", "00001.CPI", "00002.CPI"}) EXPECT_TRUE(fs::exists(bdmv() / "CLIPINF" / name));
  EXPECT_TRUE(fs::exists(bdmv() / "INDEX.BDM"));
  EXPECT_TRUE(fs::exists(bdmv() / "MOVIEOBJ.BDM"));

  // The first and last values are percentages; the middle one counts the clips done, here three.
  unsigned long analysis = 0, done = 0, build = 0;
  builder.getProgress(analysis, done, build);
  EXPECT_EQ(analysis, 100u);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(build, 100u);
}

TEST_F(DatabaseRebuild, ClipsOfEqualTimesKeepTheirOrder) {
  // Both specs leave the recording time at its default. The different picture counts make the
  // contents differ, so the bytes tell which clip was numbered first.
  const std::string first = saveClip("a.MTS", ClipSpec{.pictures = 30});
  const std::string second = saveClip("b.MTS", ClipSpec{.pictures = 45});
  const Bytes secondBytes = loadBytes(second);
  DatabaseCreate builder;
  builder.create({first, second}, root());
  // Latest first, equal times in the given order; numbered from the earliest: the last given is 00000.
  EXPECT_EQ(loadBytes((bdmv() / "STREAM" / "00000.MTS").string()), secondBytes);
}

// The clips are given earliest first, and kept is the number that must remain after the frame-rate
// choice.
struct FamilyCase {
  std::string name;
  std::vector<std::pair<Bcd7, uint8_t>> clips;  // recording time and frame-rate code
  size_t kept;
  uint8_t familyByte;  // the index extension's family bits: 0x0A 60, 0x06 50, 0x02 neither
};

class FrameRateFamily : public DatabaseRebuild, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(FrameRateFamily, OneFamilyIsKept) {
  std::vector<std::string> paths;
  for (const auto& [time, rate] : GetParam().clips)
    paths.push_back(saveClip("clip" + std::to_string(paths.size()) + ".MTS", recordedAt(time, 1920, rate)));
  DatabaseCreate builder;
  builder.create(paths, root());
  EXPECT_EQ(builder.clipEntries().size(), GetParam().kept);
  size_t left = 0;
  for (const std::string& path : paths) left += fs::exists(path);
  // Clips of the family not chosen stay where they were saved: in MoreOf50 three of five are kept,
  // so two files are left.
  EXPECT_EQ(left, paths.size() - GetParam().kept);
  const Bytes index = loadBytes((bdmv() / "INDEX.BDM").string());
  // The word at byte 12 of the index gives the position of the extension, from which the offsets
  // are counted.
  EXPECT_EQ(index.at(be32(index, 12) + 24 + 40 + 41), GetParam().familyByte);
}

// In the equal case each family has two clips, and the latest, at 1:03, has code 4, so the 60
// family is kept. Code 2 takes no part in the choice: it stays beside a clip of code 4, and alone
// it sets neither family.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameRateFamily,
    ::testing::Values(
        FamilyCase{"MoreOf50",
                   {{at(1, 0), 4}, {at(1, 1), 4}, {at(1, 2), 3}, {at(1, 3), 3}, {at(1, 4), 3}}, 3, 0x06},
        FamilyCase{"EqualCountsTheLatestWins", {{at(1, 0), 3}, {at(1, 1), 4}, {at(1, 2), 3}, {at(1, 3), 4}}, 2, 0x0A},
        FamilyCase{"OtherCodesStay", {{at(1, 0), 2}, {at(1, 1), 4}}, 2, 0x0A},
        FamilyCase{"NeitherFamily", {{at(1, 0), 2}}, 1, 0x02}),
    CaseName());

TEST_F(DatabaseRebuild, AResolutionChangeStartsAPlaylist) {
  const std::string wide = saveClip("a.MTS", recordedAt(at(9, 0), 1920));
  // The width is the property that differs; both clips have the same frame rate, so neither is
  // dropped and each gets a title of its own.
  const std::string narrow = saveClip("b.MTS", recordedAt(at(9, 5), 1440));
  DatabaseCreate builder;
  builder.create({wide, narrow}, root());
  const auto list = titles();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(clipIds(list[0]), std::vector<std::string>{"00000"});
  EXPECT_EQ(clipIds(list[1]), std::vector<std::string>{"00001"});
}

TEST_F(DatabaseRebuild, ThreeDimensionalClipsGetTheirOwnPlaylist) {
  ClipSpec threeD = recordedAt(at(8, 0));
  threeD.threeDimensional = true;
  // This number is looked for in the playlist's bytes below.
  threeD.offsetSequences = 3;
  const std::string stereo = saveClip("a.MTS", threeD);
  const std::string flat = saveClip("b.MTS", recordedAt(at(8, 5)));
  DatabaseCreate builder;
  builder.create({stereo, flat}, root());
  ASSERT_EQ(titles().size(), 2u);

  // The entries are in order from the latest to the earliest. The stream name is asserted first,
  // so that the checks after it cannot run on the wrong clip.
  const ClipEntry& clip = builder.clipEntries().back();  // the earliest: 00000
  ASSERT_EQ(clip.streamName, "00000.MTS");
  // The base view's map must have as many fine entries as the map of the dependent view, since the
  // two views are entered at shared points.
  EXPECT_EQ(clip.info.epFine.size(), clip.info.extension.mvcEpMaps[0].fine.size());
  ClpiPointer parsed = readClpi((bdmv() / "CLIPINF" / "00000.CPI").string());
  ASSERT_NE(parsed, nullptr);
  expectClpiMatches(*parsed, clip.info);

  const Bytes playList = loadBytes((bdmv() / "PLAYLIST" / "00000.MPL").string());
  // The word at byte 16 of the playlist leads to the extension. The block positions stored there
  // count from plex: 40 + 284 + 72 is 396, and the block after it begins 32 bytes later, at 428.
  const size_t plex = be32(playList, 16) + 24;
  EXPECT_EQ(be32(playList, plex + 16), 40u + 284 + 72);  // block C, the extra time
  EXPECT_EQ(be32(playList, plex + 20), 40u + 284 + 72 + 32);
  EXPECT_EQ(playList.at(plex + 40 + 284 + 72 + 32 + 2 + 2 + 10 + 6 + 1), 3);  // offset sequences
  const Bytes flatList = loadBytes((bdmv() / "PLAYLIST" / "00001.MPL").string());
  // A playlist without 3D clips has no such block, and its position is stored as 0.
  EXPECT_EQ(be32(flatList, be32(flatList, 16) + 24 + 16), 0u);

  const Bytes index = loadBytes((bdmv() / "INDEX.BDM").string());
  // The low byte of this field is the one the frame-rate cases read for the family.
  EXPECT_EQ(be16(index, be32(index, 12) + 24 + 40 + 40), 0x344A);  // last clip 3D, 3D, format 4, rate 4, 60
}

TEST_F(DatabaseRebuild, APlaylistHoldsAtMost900Clips) {
  // Two pictures keep the clip small, and copying one file is cheaper than making 901.
  const std::string one = saveClip("one.MTS", ClipSpec{.pictures = 2});
  std::vector<std::string> paths;
  for (int i = 0; i < 901; ++i) {
    paths.push_back(m_dir.file("saved/" + std::to_string(i) + ".MTS"));
    fs::copy_file(one, paths.back());
  }
  DatabaseCreate builder;
  builder.create(paths, root());
  const auto list = titles();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].clips.size(), 900u);
  EXPECT_EQ(list[1].clips.size(), 1u);
  // Numbering runs on across playlists. All times are equal, so the last path given is 00000 and
  // the first, numbered 00900, falls alone into the second playlist.
  EXPECT_EQ(list[1].clips[0].id, "00900");
}

TEST_F(DatabaseRebuild, AtMost4000ClipsAreKept) {
  const std::string one = saveClip("one.MTS", ClipSpec{.pictures = 2, .frameRate = 2});  // of neither family
  std::vector<std::string> paths;
  // One clip more than the limit, so exactly one must be left out; the kept ones are numbered
  // 00000 to 03999.
  for (int i = 0; i < 4001; ++i) {
    paths.push_back(m_dir.file("saved/" + std::to_string(i) + ".MTS"));
    fs::copy_file(one, paths.back());
  }
  DatabaseCreate builder;
  builder.create(paths, root());
  EXPECT_EQ(builder.clipEntries().size(), 4000u);
  EXPECT_TRUE(fs::exists(paths.back()));  // the earliest by the order kept for equal times
  EXPECT_TRUE(fs::exists(bdmv() / "STREAM" / "03999.MTS"));
}

TEST_F(DatabaseRebuild, TimesAreStampedInTheLocalTimeZone) {
  const std::string path = saveClip("a.MTS", recordedAt(at(0x10, 0x05)));
  DatabaseCreate builder;
  builder.create({path}, root());
  const Bytes playList = loadBytes((bdmv() / "PLAYLIST" / "00000.MPL").string());
  const size_t plex = be32(playList, 16) + 24;
  // Nine hours are 18 half hours, 0x12.
  EXPECT_EQ(playList.at(plex + 40 + 14), 0x12);  // -540 minutes
  // The zone byte comes first, then the recording time as the seven BCD bytes the clip was given.
  const Bytes itemTime = slice(playList, plex + 324 + 6 + 10, 8);
  EXPECT_EQ(itemTime, (Bytes{0x12, 0x20, 0x24, 0x05, 0x01, 0x10, 0x05, 0x00}));
  // Only the year, month and day are compared, because the clock moves on between the write and
  // this call.
  const BcdDateTime now = DatabaseCreate::getCurrentBcdTime();
  EXPECT_EQ(slice(playList, plex + 40 + 15, 4), Bytes(now.begin(), now.begin() + 4));  // written today
}

// An analyser that asks the builder to stop once every file is analysed.
class CancellingElement : public DatabaseElement {
 public:
  // The real analysis runs first and its result is passed on, so the cancel alone can stop the
  // rebuild. The count must be set to the number of files beforehand: from 0 it would go to -1 and
  // the cancel would not be sent.
  int analyze(const std::string& path, ClipEntry* clip) override {
    const int result = DatabaseElement::analyze(path, clip);
    if (--remaining == 0) builder->setCancel(1);
    return result;
  }
  int remaining = 0;
  // Not owned. It is set after construction, because the builder needs the element first.
  DatabaseCreate* builder = nullptr;
};

TEST_F(DatabaseRebuild, ACancelAfterTheAnalysisWritesNothing) {
  const std::string path = saveClip("a.MTS", ClipSpec());
  auto element = std::make_shared<CancellingElement>();
  DatabaseCreate builder(element);
  element->builder = &builder;
  element->remaining = 1;
  builder.create({path}, root());
  EXPECT_FALSE(fs::exists(fs::path(root())));
  EXPECT_TRUE(fs::exists(path));
}

TEST_F(DatabaseRebuild, WithoutAUsableClipNothingIsCreated) {
  const std::string path = m_dir.file("saved/junk.MTS");
  // 6144 bytes are 32 source packets of 192. Every byte is 0x47, the transport stream's sync byte,
  // so a sync turns up at any position although there is no stream behind it. The second path
  // names no file at all; neither may make the call throw.
  saveBytes(path, Bytes(6144, 0x47));
  DatabaseCreate builder;
  builder.create({path, m_dir.file("saved/missing.MTS")}, root());
  EXPECT_FALSE(fs::exists(fs::path(root())));
}

TEST_F(DatabaseRebuild, AnUnwritableClipIsLeftOutAndTheOthersRebuilt) {
  ClipSpec unshared;
  unshared.threeDimensional = true;
  unshared.dependentDelay = 1024;  // its views share no entry point
  const std::string bad = saveClip("bad.MTS", unshared);
  const std::string good = saveClip("good.MTS", ClipSpec());
  DatabaseCreate builder;
  builder.create({bad, good}, root());
  // The rebuild goes on without the failed clip: the one title comes from the good clip, whose
  // file was moved, while the bad one stays where it was saved.
  ASSERT_EQ(titles().size(), 1u);
  EXPECT_TRUE(fs::exists(bad));
  EXPECT_FALSE(fs::exists(good));
}

TEST_F(DatabaseRebuild, AStreamIsNeverMovedOverAnExistingFile) {
  const std::string path = saveClip("a.MTS", ClipSpec());
  // A folder that already exists is no obstacle; the file planted in it under the first stream's
  // name is.
  fs::create_directories(bdmv() / "STREAM");
  saveBytes((bdmv() / "STREAM" / "00000.MTS").string(), Bytes{1, 2, 3});
  DatabaseCreate builder;
  try {
    builder.create({path}, root());
    // Reached only if nothing was thrown, and it ends the test at once.
    FAIL() << "the rename replaced a file";
  } catch (const QzIOException& error) {
    EXPECT_EQ(error.getErrorCode(), 183u);  // ERROR_ALREADY_EXISTS
    EXPECT_STREQ(error.getErrorFileName(), "DatabaseCreate.cpp");
    EXPECT_EQ(error.getErrorLineNo(), 119u);
  }
  EXPECT_EQ(loadBytes((bdmv() / "STREAM" / "00000.MTS").string()), (Bytes{1, 2, 3}));
  EXPECT_TRUE(fs::exists(path));
}

// A file of that name below the root is kept as it is: the rebuild fails before it moves a stream.
TEST_F(DatabaseRebuild, AFileOfTheTreeThatExistsIsNeverReplaced) {
  const std::string path = saveClip("a.MTS", ClipSpec());
  fs::create_directories(bdmv());
  saveBytes((bdmv() / "INDEX.BDM").string(), Bytes{7, 7, 7});
  DatabaseCreate builder;
  // An existing database file has its own code and place, distinct from those of a stream whose
  // name is taken.
  expectThrowsAt([&] { builder.create({path}, root()); }, ERROR_FILE_EXISTS, "DatabaseCreate.cpp", 94);
  EXPECT_EQ(loadBytes((bdmv() / "INDEX.BDM").string()), (Bytes{7, 7, 7}));
  EXPECT_TRUE(fs::exists(path));
}

struct PlantedLinkCase {
  std::string name;
  const char* folder;  // below the root, planted as a link to a folder elsewhere
};

class PlantedLink : public DatabaseRebuild, public ::testing::WithParamInterface<PlantedLinkCase> {};

// A folder of the tree planted as a link is not followed: nothing is written into the folder it
// points to, nothing there is replaced, and the saved stream stays where it was saved.
TEST_P(PlantedLink, LeadsNothingOutOfTheTree) {
  const std::string path = saveClip("a.MTS", ClipSpec());
  const Bytes stream = loadBytes(path);
  const fs::path elsewhere = m_dir.path() / "elsewhere";
  fs::create_directories(elsewhere);
  // Named like a file of the tree, so a rebuild that followed a link to BDMV would come upon it.
  saveBytes((elsewhere / "INDEX.BDM").string(), Bytes{7, 7, 7});
  const fs::path planted = fs::path(root()) / GetParam().folder;
  // The folders above the planted one are real, so the link under test is the only one on the way.
  fs::create_directories(planted.parent_path());
  fs::create_directory_symlink(elsewhere, planted);
  DatabaseCreate builder;
  expectThrowsAt([&] { builder.create({path}, root()); }, ERROR_ACCESS_DENIED, "DatabaseCreate.cpp", 137);
  std::vector<std::string> there;
  for (const auto& entry : fs::directory_iterator(elsewhere)) there.push_back(entry.path().filename());
  // The listing must hold this one entry: a file or folder made through the link would show up
  // beside it.
  EXPECT_EQ(there, std::vector<std::string>{"INDEX.BDM"});
  EXPECT_EQ(loadBytes((elsewhere / "INDEX.BDM").string()), (Bytes{7, 7, 7}));
  EXPECT_EQ(loadBytes(path), stream) << "the saved stream was moved";
}

// One case for each level from the first folder below the root down to the one that takes the
// streams.
INSTANTIATE_TEST_SUITE_P(Cases, PlantedLink,
                         ::testing::Values(PlantedLinkCase{"Private", "PRIVATE"},
                                           PlantedLinkCase{"Avchd", "PRIVATE/AVCHD"},
                                           PlantedLinkCase{"Bdmv", "PRIVATE/AVCHD/BDMV"},
                                           PlantedLinkCase{"Stream", "PRIVATE/AVCHD/BDMV/STREAM"}),
                         CaseName());

// The length is that of the whole root path, and the line tells which of the two joins must fail.
struct LongRootCase {
  std::string name;
  size_t rootLength;
  uint32_t line;
};

class PathTooLong : public DatabaseRebuild, public ::testing::WithParamInterface<LongRootCase> {};

TEST_P(PathTooLong, FailsWhereItCannotBeJoined) {
  const std::string path = saveClip("a.MTS", ClipSpec());
  const std::string base = m_dir.file("r");
  // Pads the root to exactly rootLength characters, the separator included; the temporary path
  // must be shorter than that, or the unsigned subtraction wraps. With 231 the longest folder path
  // comes to 231 + 29 = 260 and is refused. With 225 it is 254 and fits, but the clip file's path,
  // 225 + 37 = 262, does not.
  const std::string longRoot = base + "/" + std::string(GetParam().rootLength - base.size() - 1, 'x');
  fs::create_directories(longRoot);
  DatabaseCreate builder;
  expectThrowsAt([&] { builder.create({path}, longRoot); }, 0xE0000002, "DatabaseCreate.cpp", GetParam().line);
  // Either failure must come before the saved stream is moved.
  EXPECT_TRUE(fs::exists(path));
}

// A path must stay below 260 characters: "/PRIVATE/AVCHD/BDMV/PLAYLIST/" adds 29 to the root, and
// "/PRIVATE/AVCHD/BDMV/CLIPINF/00000.CPI" 37.
INSTANTIATE_TEST_SUITE_P(Cases, PathTooLong,
                         ::testing::Values(LongRootCase{"FolderCannotBeJoined", 231, 133},
                                           LongRootCase{"FileCannotBeJoined", 225, 88}),
                         CaseName());

}  // namespace
