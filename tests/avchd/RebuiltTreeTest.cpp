/*
 * Rebuilds an AVCHD tree from recorded streams and checks it with libbluray, its command line
 * tools and ffprobe. The suite builds one tree for its tests from three clips, and measures each
 * clip with ffprobe before the rebuild takes the file away. Those measurements, reached through
 * probeOfClip, are what titles, entry points and seeks are compared with. Without the tools no
 * builder is made and the tests are skipped. A separate test rebuilds one long recording in a tree
 * of its own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "avchd/DatabaseCreate.h"
#include "tests/avchd/AvchdTestCards.h"
#include "tests/avchd/BlurayReader.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

using namespace avchdtest;
namespace fs = std::filesystem;

namespace {

// The pts counts 90 kHz ticks; the position is the byte in the file where the frame's packet
// begins, so position / 192 is its source packet number.
struct KeyFrame {
  uint64_t pts;
  uint64_t position;
};

// What ffprobe reads from a stream: its key frames and its latest video time.
struct Probe {
  std::vector<KeyFrame> keyFrames;
  uint64_t largestPts = 0;
};

Probe probe(const std::string& path) {
  const std::string output = testsupport::runOrFail("ffprobe -v error -select_streams v -show_entries packet=pts,flags,pos "
                                                    "-of csv=p=0 " + testsupport::shellQuote(path));
  Probe result;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string pts, position, flags;  // ffprobe's own order
    std::getline(fields, pts, ',');
    std::getline(fields, position, ',');
    std::getline(fields, flags, ',');
    if (pts.empty() || pts == "N/A") continue;
    // Packets come in decoding order, in which a frame shown later can come first, so the latest
    // time need not be the last one read. A packet without a time was left out above, as stoull
    // would throw on it.
    result.largestPts = std::max<uint64_t>(result.largestPts, std::stoull(pts));
    if (flags.find('K') != std::string::npos) result.keyFrames.push_back({std::stoull(pts), std::stoull(position)});
  }
  return result;
}

// A fixture stream copied to the path, which the rebuild then moves into its tree.
bool copyStream(const testsupport::AvchdStreamOptions& options, const std::string& path) {
  const std::string& stream = fixtureStream(options);
  return !stream.empty() && fs::copy_file(stream, path, fs::copy_options::overwrite_existing);
}

// Three ffmpeg clips of two resolutions, rebuilt into one tree: the two 1920-pixel clips follow each
// other, so that they share a playlist.
class RebuiltTree : public ::testing::Test {
 protected:
  // Leaves s_builder null when a tool or a stream is missing, which SetUp turns into a skip. The
  // cache folder and the time zone are set before anything is built, so that the result does not
  // hang on the machine's local zone.
  static void SetUpTestSuite() {
    if (!testsupport::toolAvailable("ffmpeg") || !testsupport::toolAvailable("ffprobe")) return;
    s_dir = std::make_unique<testsupport::TempDir>();
    setenv("TZ", "UTC0", 1);
    keepBlurayCacheIn(s_dir->file("cache"));
    fs::create_directories(s_dir->path() / "saved");
    const std::vector<std::pair<std::string, testsupport::AvchdStreamOptions>> clips = {
        {"A.MTS", rebuildClip(1920, 60)}, {"C.MTS", rebuildClip(1920, 90)}, {"B.MTS", rebuildClip(1440, 60)}};
    std::vector<std::string> paths;
    for (const auto& [name, options] : clips) {
      paths.push_back((s_dir->path() / "saved" / name).string());
      if (!copyStream(options, paths.back())) return;
      // The probe has to come before create, after which the file is no longer at this path.
      s_probes.push_back(probe(paths.back()));
      if (s_probes.back().keyFrames.empty()) return;
    }
    s_builder = std::make_unique<DatabaseCreate>();
    s_builder->create(paths, s_dir->file("tree"));
  }
  static void TearDownTestSuite() {
    // The folder goes last, after the builder that worked in it.
    s_builder.reset();
    s_probes.clear();
    s_dir.reset();
  }

  void SetUp() override {
    if (!s_builder) GTEST_SKIP() << "skipped: ffmpeg and ffprobe are needed";
  }

  static std::string avchd() { return s_dir->file("tree/PRIVATE/AVCHD"); }
  static std::string bdmv(const std::string& name) { return s_dir->file("tree/PRIVATE/AVCHD/BDMV/" + name); }

  // The clip numbered k is the given clip 2 - k (equal recording times keep their order, latest first).
  static const Probe& probeOfClip(size_t k) { return s_probes[2 - k]; }

  static std::unique_ptr<testsupport::TempDir> s_dir;
  static std::vector<Probe> s_probes;
  static std::unique_ptr<DatabaseCreate> s_builder;
};

std::unique_ptr<testsupport::TempDir> RebuiltTree::s_dir;
std::vector<Probe> RebuiltTree::s_probes;
std::unique_ptr<DatabaseCreate> RebuiltTree::s_builder;

uint64_t evenTime(uint64_t pts) { return pts & ~uint64_t{1}; }  // a 45 kHz time in 90 kHz ticks

TEST_F(RebuiltTree, ListsAsTitlesOfAPlayer) {
  const std::string folder = testsupport::shellQuote(avchd());
  const std::string titles = testsupport::runOrFail("bd_list_titles -a -l " + folder + " 2>/dev/null");
  EXPECT_NE(titles.find("clips:   1 (playlist: 00000.mpls)"), std::string::npos) << titles;
  EXPECT_NE(titles.find("clips:   2 (playlist: 00001.mpls)"), std::string::npos) << titles;
  const std::string info = testsupport::runOrFail("bd_info " + folder + " 2>/dev/null");
  EXPECT_NE(info.find("First Play supported: yes"), std::string::npos) << info;
  EXPECT_NE(info.find("HDMV titles         : 2"), std::string::npos) << info;
}

TEST_F(RebuiltTree, TitlesHoldTheClipsWithTheirTimesAndStreams) {
  const std::vector<TitleSummary> titles = readTitles(avchd());
  ASSERT_EQ(titles.size(), 2u);
  const std::vector<std::vector<std::string>> expectedClips = {{"00000"}, {"00001", "00002"}};
  // Runs on across the titles, since clips are numbered through the whole tree: the first title
  // takes clip 0, the second clips 1 and 2.
  size_t k = 0;
  for (size_t t = 0; t < titles.size(); ++t) {
    ASSERT_EQ(titles[t].clips.size(), expectedClips[t].size());
    EXPECT_EQ(titles[t].chapters, expectedClips[t].size());
    uint64_t duration = 0;
    for (const ClipSummary& clip : titles[t].clips) {
      const Probe& source = probeOfClip(k++);
      EXPECT_EQ(clip.id, expectedClips[t][&clip - titles[t].clips.data()]);
      EXPECT_EQ(clip.inTime, evenTime(source.keyFrames.front().pts));
      // 3003 ticks are one frame at 30000/1001 frames a second, so the clip ends when its last
      // frame does; a sum of 273273 is kept as 273272.
      EXPECT_EQ(clip.outTime, evenTime(source.largestPts + 3003));
      duration += clip.outTime - clip.inTime;
      ASSERT_EQ(clip.videoStreams.size(), 1u);
      EXPECT_EQ(clip.videoStreams[0].pid, 0x1011);
      // Stream coding type 0x1B stands for H.264, and 0x81 below for AC-3.
      EXPECT_EQ(clip.videoStreams[0].coding_type, 0x1B);
      EXPECT_EQ(clip.videoStreams[0].format, 6);
      EXPECT_EQ(clip.videoStreams[0].rate, 4);
      ASSERT_EQ(clip.audioStreams.size(), 1u);
      EXPECT_EQ(clip.audioStreams[0].pid, 0x1100);
      EXPECT_EQ(clip.audioStreams[0].coding_type, 0x81);
      EXPECT_EQ(clip.audioStreams[0].format, 3);
      EXPECT_EQ(clip.audioStreams[0].rate, 1);
      EXPECT_STREQ(reinterpret_cast<const char*>(clip.audioStreams[0].lang), "und");
    }
    EXPECT_EQ(titles[t].duration, duration);
  }
}

TEST_F(RebuiltTree, ClipInformationAgreesFieldByField) {
  const std::vector<ClipEntry>& clips = s_builder->clipEntries();
  ASSERT_EQ(clips.size(), 3u);
  for (const ClipEntry& clip : clips) {
    const std::string number = clip.streamName.substr(0, 5);
    ClpiPointer parsed = readClpi(bdmv("CLIPINF/" + number + ".CPI"));
    ASSERT_NE(parsed, nullptr) << number;
    expectClpiMatches(*parsed, clip.info);
    EXPECT_EQ(clip.info.tsRecordingRate.value, 2250000u);
    EXPECT_EQ(uint64_t{clip.info.numberOfSourcePackets.value} * 192, fs::file_size(bdmv("STREAM/" + clip.streamName)));
    // Clip 00000 is B.MTS, the 1440-pixel one given last; the other two are 1920 pixels wide.
    EXPECT_EQ(clip.info.extension.resolutionCode.value, clip.streamName == "00000.MTS" ? 2 : 1);

    const Probe& source = probeOfClip(std::stoul(number));
    const auto& fine = clip.info.epFine;
    ASSERT_EQ(fine.size(), source.keyFrames.size()) << number;
    for (size_t i = 0; i < fine.size(); ++i) {
      // A fine entry holds only bits 9 to 19 of the time and the low 17 bits of the packet number:
      // a pts of 2000000 gives 3906 & 0x7FF = 1858, and packet 131073 gives 1. The higher bits are
      // not compared here.
      EXPECT_EQ(fine[i].ptsEpFine.value, (source.keyFrames[i].pts >> 9) & 0x7FF);
      EXPECT_EQ(fine[i].spnEpFine.value, (source.keyFrames[i].position / 192) & 0x1FFFF);
    }
  }
}

TEST_F(RebuiltTree, SeeksLandOnTheWrittenEntryPoints) {
  BlurayPointer disc(bd_open(avchd().c_str(), nullptr));
  ASSERT_TRUE(disc);
  ASSERT_EQ(bd_get_titles(disc.get(), TITLES_ALL, 0), 2u);
  ASSERT_TRUE(bd_select_title(disc.get(), 1));
  // The title plays clip 00001, then 00002: each key frame's time, counted from the title's start,
  // leads to its own packet.
  uint64_t titleTime = 0;
  for (size_t k : {1, 2}) {
    const Probe& source = probeOfClip(k);
    const uint64_t in = evenTime(source.keyFrames.front().pts);
    // bd_seek_time gives a position in the whole title. For the title's first clip that equals the
    // position in the stream; for the second the bytes of clip 00001 come before it, so below only
    // distances from the clip's first key frame are compared.
    const int64_t first = bd_seek_time(disc.get(), titleTime);
    if (k == 1) {
      EXPECT_EQ(first, static_cast<int64_t>(source.keyFrames.front().position));
    }
    for (const KeyFrame& key : source.keyFrames) {
      const int64_t position = bd_seek_time(disc.get(), titleTime + key.pts - in);
      EXPECT_EQ(position - first, static_cast<int64_t>(key.position - source.keyFrames.front().position))
          << "clip " << k << ", key frame at " << key.pts;
    }
    // The next clip starts where this one's out time ends, by the same rounded times that the
    // playlist holds.
    titleTime += evenTime(source.largestPts + 3003) - in;
  }
}

TEST_F(RebuiltTree, MovieObjectsPlayTheTitlesInTurn) {
  BlurayPointer player(bd_open(avchd().c_str(), nullptr));
  ASSERT_TRUE(player);
  ASSERT_TRUE(bd_play(player.get()));
  std::vector<std::string> navigation;
  std::vector<uint8_t> buffer(6144 * 16);
  int titlesEnded = 0;
  // Ends after both titles or on a read error; the limit on reads keeps a disc that loops in its
  // navigation from hanging the test.
  for (int reads = 0; reads < 20000 && titlesEnded < 2; ++reads) {
    BD_EVENT event{};
    if (bd_read_ext(player.get(), buffer.data(), static_cast<int>(buffer.size()), &event) < 0) break;
    std::string step;
    if (event.event == BD_EVENT_TITLE) step = "title " + std::to_string(event.param);
    if (event.event == BD_EVENT_PLAYLIST) step = "playlist " + std::to_string(event.param);
    // An event repeated directly after itself counts once; events of other kinds leave step empty.
    if (!step.empty() && (navigation.empty() || navigation.back() != step)) navigation.push_back(step);
    if (event.event == BD_EVENT_END_OF_TITLE) ++titlesEnded;
  }
  // First playback (title 0xFFFF) starts title 1, which plays playlist 0 and goes on to title 2.
  EXPECT_EQ(navigation, (std::vector<std::string>{"title 65535", "title 1", "playlist 0", "title 2", "playlist 1"}));
}

TEST(RebuiltLongTitle, PlaysInFfmpeg) {
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("ffprobe");
  testsupport::TempDir dir;
  keepBlurayCacheIn(dir.file("cache"));
  const std::string path = dir.file("LONG.MTS");
  ASSERT_TRUE(copyStream(longRecording(), path));
  DatabaseCreate builder;
  builder.create({path}, dir.file("tree"));
  const std::string avchd = dir.file("tree/PRIVATE/AVCHD");
  const std::vector<TitleSummary> titles = readTitles(avchd);
  ASSERT_EQ(titles.size(), 1u);
  const std::string duration = testsupport::runOrFail(
      "ffprobe -v error -playlist 0 -show_entries format=duration -of csv=p=0 " +
      testsupport::shellQuote("bluray:" + avchd));
  // ffprobe and libbluray must agree on the playlist's length to 0.05 s. Against the frame count,
  // at 1001/30000 s a frame, half a second is allowed, about 15 frames.
  EXPECT_NEAR(std::stod(duration), titles[0].duration / 90000.0, 0.05);
  EXPECT_NEAR(std::stod(duration), longRecording().frames * 1001 / 30000.0, 0.5);
}

}  // namespace
