/*
 * Checks how scanned AVCHD fragments are trimmed, dropped, sorted and split. The StreamShaping and
 * LastGop tests build synthetic fragments from Shape values, hand the list to a StreamShaper and
 * look at what is left in that same list, so the expected numbers follow from the fixed layout in
 * append. The Splitting tests instead put a real stream on a card image, open it and run a
 * CSalCmdAvc scan, because split points come from the stream's bytes. Chains are named in the
 * expectations by the start sectors of their fragments.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "avchd/CSpaceBitmap.h"
#include "avchd/SalCmdAvc.h"
#include "avchd/SourcePacket.h"
#include "avchd/StreamShaping.h"
#include "common/QzSectorStream.h"
#include "tests/avchd/AvchdTestCards.h"

using namespace avchdtest;

namespace {

// A base for recording times. The tests depend on how times compare with each other, not on this
// value; an mdpm of 0 stands for a fragment without a time.
constexpr int64_t kTenOClock = 1700038800;

// A fragment of a synthetic chain: its pictures, its I picture, its PES state and its times.
struct Shape {
  // The order of the members matters, since the tests fill them by position: {500, 3, true, 4, 0,
  // true, true, 1} sets graphics to 1 through the eighth place.
  uint32_t sector;
  int pictures;
  bool iPicture = false;
  int frameRate = 4;
  int64_t mdpm = 0;
  bool audio = true;
  bool video = true;
  int graphics = 0;
};

void append(FragmentList& list, const Shape& s, bool chainEnd) {
  auto f = std::make_unique<AVC_FRAGMENT>();
  f->startSector = s.sector;
  f->length = 8 * 2048;
  f->picturesSinceI = s.pictures;
  if (s.iPicture) {
    f->iPicSector = s.sector + 5;
    f->iPicOffset = 64;
  }
  f->frameRateCode = static_cast<int8_t>(s.frameRate);
  f->lastPesLength[0] = 0;  // unbounded video PES: complete
  f->mdpmFirst = f->mdpmLast = s.mdpm;
  // A continuity counter of 0 marks the packet type as seen. Without the assignment the entry
  // keeps its default, which the shaper takes as a missing stream.
  if (s.video) f->firstCc[ccIndex(AVC_PACKET_VIDEO)] = 0;
  if (s.audio) f->firstCc[ccIndex(AVC_PACKET_AUDIO_1)] = 0;
  f->graphics = static_cast<int8_t>(s.graphics);
  f->chainEnd = chainEnd ? 1 : 0;
  list.append(std::move(f));
}

// Builds one chain: chainEnd is set for the last shape alone. Tests that need several chains call
// append themselves with true for each fragment.
FragmentList chainOf(std::initializer_list<Shape> shapes) {
  FragmentList list;
  size_t i = 0;
  for (const Shape& s : shapes) append(list, s, ++i == shapes.size());
  return list;
}

StreamShaper shaperFor(FragmentList& list) { return StreamShaper(list, *QzSectorStream::GetInstance(), 512, kDefaultSplitLimit); }

}  // namespace

struct GopCase {
  const char* what;
  int lastPictures;
  int frameRate;
  bool trimmed;
};

class LastGop : public testing::TestWithParam<GopCase> {};

TEST_P(LastGop, IncompleteLastGroupIsCutAtItsIPicture) {
  const GopCase& c = GetParam();
  FragmentList list = chainOf({{100, 9, true, c.frameRate}, {200, c.lastPictures, true, c.frameRate}});
  shaperFor(list).trimLastGop();
  ASSERT_EQ(list.count(), 2u);
  EXPECT_EQ(list.last()->length, c.trimmed ? 5u * 512 + 64 : 8u * 2048) << c.what;
  EXPECT_EQ(list.last()->hasIPicture(), !c.trimmed) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, LastGop,
                         testing::Values(GopCase{"15 of 15", 15, 4, false}, GopCase{"14 of 15", 14, 4, true},
                                         GopCase{"13 at code 3", 13, 3, false}, GopCase{"unset rate", 15, -1, true},
                                         GopCase{"30 at code 7", 30, 7, false}));

TEST(StreamShaping, LastFragmentWithoutIPictureGoesAndTheOneBeforeIsCut) {
  FragmentList list = chainOf({{100, 9, true}, {200, 3, true}, {300, 4}});
  shaperFor(list).trimLastGop();
  EXPECT_EQ(chainsOf(list), (std::vector<std::vector<uint32_t>>{{100, 200}}));
  EXPECT_EQ(list.last()->length, 5u * 512 + 64);
  EXPECT_TRUE(list.last()->chainEnd);
}

TEST(StreamShaping, PicturesOfTheLastGroupAreCountedAcrossFragments) {
  FragmentList list = chainOf({{100, 5, true}, {200, 6}, {300, 4}});
  shaperFor(list).trimLastGop();
  EXPECT_EQ(list.count(), 3u) << "5 + 6 + 4 pictures make the group complete";
}

// With 15 pictures the group is complete by count, so the cut can come only from the video PES,
// which has 4000 of its 5000 bytes.
TEST(StreamShaping, LastVideoPesCutShortIsTrimmed) {
  FragmentList list = chainOf({{100, 15, true}});
  list.last()->lastPesLength[0] = 5000;
  list.last()->lastPesBytes[0] = 4000;
  shaperFor(list).trimLastGop();
  EXPECT_EQ(list.last()->length, 5u * 512 + 64);
}

TEST(StreamShaping, ChainsWithoutIPictureAudioOrWithInteractiveGraphicsGo) {
  FragmentList list;
  append(list, {100, 3, true}, true);
  append(list, {200, 3, false}, true);                          // no I picture
  append(list, {300, 3, true, 4, 0, false}, true);              // video without audio
  append(list, {400, 0, false, 4, 0, true, false}, true);       // audio only: no I picture
  append(list, {500, 3, true, 4, 0, true, true, 1}, true);      // interactive graphics
  StreamShaper shaper = shaperFor(list);
  shaper.dropGraphicsChains();
  shaper.dropIncompleteChains();
  EXPECT_EQ(chainsOf(list), (std::vector<std::vector<uint32_t>>{{100}}));
}

// Fragment 300 has time 0, the smallest number, yet must come last: a plain ascending sort would
// put it first.
TEST(StreamShaping, ChainsAreOrderedByRecordingTimeThoseWithoutLast) {
  FragmentList list;
  append(list, {100, 3, true, 4, kTenOClock + 300}, true);
  append(list, {200, 3, true, 4, kTenOClock}, true);
  append(list, {300, 3, true, 4, 0}, true);
  append(list, {400, 3, true, 4, kTenOClock + 60}, true);
  shaperFor(list).sortChainsByMdpm();
  EXPECT_EQ(chainsOf(list), (std::vector<std::vector<uint32_t>>{{200}, {400}, {100}, {300}}));
}

// Splitting works on the card: the split points and the PAT and PMT copies are read from it.
class Splitting : public testing::Test {
 protected:
  static void SetUpTestSuite() { fixtureStream(firstRecording()); }

  void SetUp() override {
    // The pointer is kept for the life of the test, so the string behind it must outlast the
    // fixture. The stream has to be on the card before OpenCard opens the image.
    stream = &fixtureStream(firstRecording());
    bytes = fileBytes(*stream);
    card.put(*stream, 0, bytes.size(), kStart);
    open = std::make_unique<OpenCard>(card.path());
  }

  // The limit has to be set before the scan that uses it. The result refers to the scanner's own
  // list, so read it before scanning again.
  const FragmentList& scan(uint64_t limit) {
    scanner.setSplitLimit(limit);
    const CSpaceBitmap candidates(card.sectors());
    scanner.scan(&candidates);
    return scanner.fragments();
  }

  static constexpr uint32_t kStart = 1000;
  const std::string* stream = nullptr;
  std::vector<uint8_t> bytes;
  CardImage card{20000};
  // Declared after card, so it is destroyed first and the image is closed before it goes away.
  std::unique_ptr<OpenCard> open;
  CSalCmdAvc scanner{512};
};

TEST_F(Splitting, LargeChainIsSplitAtIPicturesAndContinuationsCarryPatAndPmt) {
  const uint64_t limit = 2 << 20;
  const FragmentList& list = scan(limit);
  // Three parts give at least two continuations, so one part that is neither first nor last is
  // checked too.
  ASSERT_GE(list.count(), 3u);
  uint64_t streamOffset = 0;
  for (const AVC_FRAGMENT* f = list.first(); f != nullptr; f = f->next) {
    EXPECT_TRUE(f->chainEnd);
    EXPECT_LT(f->length - f->leadLength, limit);
    // Parts start on whole sectors, but source packets are 192 bytes long and seldom do.
    // leadLength is the number of bytes in the first sector that still belong to the part before.
    // A packet at stream offset 1920, for example, lies in sector 3 with a lead of 384. Each part
    // must begin exactly where the last one ended, so no byte is lost or doubled.
    const uint64_t begins = static_cast<uint64_t>(f->startSector - kStart) * 512 + f->leadLength;
    EXPECT_EQ(begins, streamOffset);
    streamOffset = static_cast<uint64_t>(f->startSector - kStart) * 512 + f->length;
    if (f == list.first()) continue;
    // A continuation begins with the packet of an I picture, behind copies of the stream's PAT and PMT.
    const uint8_t* first = bytes.data() + begins;
    EXPECT_EQ(classifyPacket(first), AVC_PACKET_VIDEO);
    EXPECT_EQ(pictureType(first), 0);
    ASSERT_TRUE(f->hasPatPmtCopies());
    EXPECT_EQ(classifyPacket(f->patPmt->pat.data()), AVC_PACKET_PAT);
    // The fixture's PMT is its third packet, at byte 2 * 192. The comparison skips the 4 bytes
    // ahead of the 188-byte transport packet and covers the rest.
    EXPECT_EQ(std::memcmp(f->patPmt->pmt.data() + 4, bytes.data() + 2 * 192 + 4, 188), 0) << "the stream's PMT";
  }
  EXPECT_EQ(streamOffset, bytes.size());
}

// Pins the boundary: a chain is split when its length reaches the limit, not just when it passes
// it. This fits the rule that parts stay below the limit.
TEST_F(Splitting, ChainOfExactlyTheLimitIsSplitAndOneSectorShorterIsNot) {
  EXPECT_GT(scan(bytes.size()).count(), 1u);
  EXPECT_EQ(scan(bytes.size() + 512).count(), 1u);
}

// A limit shorter than a group of pictures leaves no I picture after a part's first packet:
// splitting stops instead of cutting parts of no data.
TEST_F(Splitting, LimitBelowAGroupOfPicturesEndsTheSplitting) {
  const FragmentList& list = scan(64 * 1024);
  ASSERT_LE(list.count(), 2u);
  // length counts from the start of the first sector, lead included, so a part with length equal
  // to leadLength would be empty.
  for (const AVC_FRAGMENT* f = list.first(); f != nullptr; f = f->next) EXPECT_GT(f->length, f->leadLength);
}
