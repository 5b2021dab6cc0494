/*
 * Checks the rules that decide whether one fragment of a stream can directly follow another, and
 * the merge that joins two fragment records. The tests begin with a pair that fits in every
 * respect and then spoil one property, so a changed verdict can be traced to it. The single tests
 * return follows, cannot follow or undecided; checkJoin1 to checkJoin3 combine them, and they
 * differ in how they treat undecided results and how large a stamp step they accept.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "avchd/AvcFragment.h"
#include "avchd/FollowTests.h"
#include "tests/support/avchd/TsPackets.h"

using namespace testsupport;

namespace {

constexpr int64_t kTen = 1700000000;  // some recording time, in seconds

// A predecessor that ends with a whole packet stamped lastAts and a follower beginning at firstAts,
// both with recording times and continuing video counters.
struct Pair {
  AVC_FRAGMENT a;
  AVC_FRAGMENT b;
  // The video counter goes from 7 to 8 and the decode time rises by 3003, one picture at 29.97 Hz.
  // No tail or lead is set, so the border falls between two packets.
  Pair(uint32_t lastAts, uint32_t firstAts) {
    a.firstAts = 0;
    a.lastAts = lastAts;
    a.mdpmFirst = a.mdpmLast = kTen;
    a.lastCc[0] = 7;
    a.lastTs.set(0, 90000);
    b.firstAts = firstAts;
    b.lastAts = firstAts + 10000;
    b.mdpmFirst = b.mdpmLast = kTen;
    b.firstCc[0] = 8;
    b.firstTs.set(0, 93003);
  }
};

// Splits a packet into a's tail and b's lead.
void straddle(AVC_FRAGMENT& a, AVC_FRAGMENT& b, const Packet& packet, uint8_t tailLength) {
  // The two parts must add up to 192 bytes, the size of a source packet; tailLength must stay
  // below that and within the tail buffer.
  a.tailLength = tailLength;
  std::memcpy(a.tail, packet.data(), tailLength);
  b.leadLength = static_cast<uint8_t>(192 - tailLength);
  std::memcpy(b.lead, packet.data() + tailLength, b.leadLength);
}

}  // namespace

TEST(FollowTests, ConsecutiveFragmentsFollowAtEveryLevel) {
  Pair p(1000, 3256);
  EXPECT_EQ(checkJoin1(&p.a, &p.b), kFollows);
  EXPECT_EQ(checkJoin2(&p.a, &p.b), kFollows);
  EXPECT_EQ(checkJoin3(&p.a, &p.b), kFollows);
  EXPECT_EQ(checkJoin1(nullptr, &p.b), kCannotFollow);
  EXPECT_EQ(checkJoin3(&p.a, nullptr), kCannotFollow);
}

TEST(FollowTests, StampStepIsTakenAcrossThe30BitWrap) {
  // The first stamp is 256 before the wrap and the second 2000 behind it, a step of 2256, which is
  // exactly the largest one allowed here. With 2001 the step is 2257 and level 2 refuses it.
  Pair p((1u << 30) - 256, 2000);
  EXPECT_EQ(atsStepTest(p.a, p.b, 2256, true), kFollows);
  EXPECT_EQ(checkJoin1(&p.a, &p.b), kFollows);
  Pair late((1u << 30) - 256, 2001);
  EXPECT_EQ(checkJoin2(&late.a, &late.b), kCannotFollow);
  EXPECT_EQ(checkJoin3(&late.a, &late.b), kFollows) << "level 3 takes any step up to one second";
}

TEST(FollowTests, EdgesThatDoNotMakeOnePacketFailEveryLevel) {
  Pair p(1000, 3256);
  // 64 + 64 bytes are 128 and cannot form a packet of 192.
  p.a.tailLength = 64;
  p.b.leadLength = 64;
  EXPECT_NE(checkJoin1(&p.a, &p.b), kFollows);
  EXPECT_NE(checkJoin2(&p.a, &p.b), kFollows);
  EXPECT_NE(checkJoin3(&p.a, &p.b), kFollows);
}

TEST(FollowTests, StraddlingPacketGivesTheReferenceStampAndCounter) {
  // The split packet takes the place between the two fragments: its stamp is one step after a's
  // last and one before b's first. Its counter, 8, likewise links the 7 in a with the 9 in b,
  // which would be a gap without it.
  Pair p(1000, 1000 + 2 * 2256);
  const Packet packet = makePacket({.ats = 1000 + 2256, .pid = kPidVideo, .cc = 8}, Bytes(184, 0x55));
  straddle(p.a, p.b, packet, 64);
  p.b.firstCc[0] = 9;
  EXPECT_EQ(referenceAts(p.a), 1000u + 2256u);
  EXPECT_EQ(continuityTest(p.a, p.b), kFollows);
  EXPECT_EQ(checkJoin2(&p.a, &p.b), kFollows);
  // This also wipes the PID and the counter, so neither a stamp nor a counter can be taken from
  // the tail.
  std::memset(p.a.tail + 4, 0, 4);  // no sync byte: the tail is not a packet
  EXPECT_FALSE(referenceAts(p.a));
  EXPECT_EQ(checkJoin3(&p.a, &p.b), kCannotFollow);
}

struct TimeCase {
  int64_t first;  // follower's first time, seconds after the predecessor's last
  int expected;
};

class RecordingTimeFollow : public testing::TestWithParam<TimeCase> {};

TEST_P(RecordingTimeFollow, FollowerStartsAtMostOneSecondLater) {
  Pair p(1000, 3256);
  p.b.mdpmFirst = kTen + GetParam().first;
  EXPECT_EQ(recordingTimeTest(p.a, p.b), GetParam().expected);
}

// A follower that starts 60 seconds earlier is still accepted; the limit applies to later starts,
// between one and two seconds.
INSTANTIATE_TEST_SUITE_P(Times, RecordingTimeFollow,
                         testing::Values(TimeCase{0, kFollows}, TimeCase{1, kFollows}, TimeCase{2, kCannotFollow},
                                         TimeCase{-60, kFollows}));

TEST(FollowTests, MissingRecordingTimeIsUndecidedAndOnlyLevel1NeedsIt) {
  Pair p(1000, 3256);
  // Zero stands for a fragment without a recording time.
  p.b.mdpmFirst = 0;
  EXPECT_EQ(recordingTimeTest(p.a, p.b), kUndecided);
  EXPECT_NE(checkJoin1(&p.a, &p.b), kFollows);
  EXPECT_EQ(checkJoin2(&p.a, &p.b), kFollows);
}

TEST(FollowTests, DecodeTimesMustRiseWithinTheWindow) {
  Pair p(1000, 3256);
  EXPECT_EQ(decodeTimeWindowTest(p.a, p.b, 3600), kFollows);
  // One tick beyond the window of 3600 is refused, while the same gap passes with a window of
  // 90000. A time that falls by a single tick is refused however wide the window is.
  p.b.firstTs.set(0, 90000 + 3601);
  EXPECT_EQ(decodeTimeWindowTest(p.a, p.b, 3600), kCannotFollow);
  EXPECT_EQ(decodeTimeWindowTest(p.a, p.b, 90000), kFollows);
  p.b.firstTs.set(0, 89999);
  EXPECT_EQ(decodeTimeWindowTest(p.a, p.b, 90000), kCannotFollow);
  // Subtitles may lie further apart.
  Pair s(1000, 3256);
  s.a.lastTs = {};
  s.b.firstTs = {};
  // Index 6 is the subtitle class. Its gap of 54000 ticks, 0.6 seconds, passes although the window
  // given is 3600.
  s.a.lastTs.set(6, 1000);
  s.b.firstTs.set(6, 1000 + 54000);
  EXPECT_EQ(decodeTimeWindowTest(s.a, s.b, 3600), kFollows);
}

TEST(FollowTests, NoSharedClassLeavesOnlyLevel1) {
  Pair p(1000, 3256);
  // The predecessor has values for class 0 alone and the follower for class 2 alone, with -1
  // meaning no counter seen. With nothing to compare, both tests stay undecided, which level 1
  // tolerates and levels 2 and 3 do not.
  p.b.firstCc[0] = -1;
  p.b.firstCc[2] = 3;  // audio only on the follower's side
  p.b.firstTs = {};
  p.b.firstTs.set(2, 93003);
  EXPECT_EQ(decodeTimeWindowTest(p.a, p.b, 3600), kUndecided);
  EXPECT_EQ(continuityTest(p.a, p.b), kUndecided);
  EXPECT_EQ(checkJoin1(&p.a, &p.b), kFollows);
  EXPECT_NE(checkJoin2(&p.a, &p.b), kFollows);
  EXPECT_NE(checkJoin3(&p.a, &p.b), kFollows);
}

TEST(FollowTests, CounterThatSkipsAValueCannotFollow) {
  Pair p(1000, 3256);
  p.b.firstCc[0] = 9;
  EXPECT_EQ(continuityTest(p.a, p.b), kCannotFollow);
  EXPECT_NE(checkJoin1(&p.a, &p.b), kFollows);
  // The counter has four bits, so 0 is the regular successor of 15.
  p.a.lastCc[0] = 15;
  p.b.firstCc[0] = 0;
  EXPECT_EQ(continuityTest(p.a, p.b), kFollows);
}

TEST(FollowTests, PesPacketCutShortCannotFollow) {
  Pair p(1000, 3256);
  const int audio = 2;
  // The predecessor's last audio PES packet announces 1000 bytes and has 600 of them, so the
  // follower must lead with the other 400 before a new packet begins. At 399 one byte is missing
  // and the join is refused.
  p.a.lastPesLength[audio] = 1000;
  p.a.lastPesBytes[audio] = 600;
  p.b.leadPesBytes[audio] = 400;
  p.b.lastPesBytes[audio] = 178;
  EXPECT_EQ(pesLengthTest(p.a, p.b), kFollows);
  p.b.leadPesBytes[audio] = 399;
  EXPECT_EQ(pesLengthTest(p.a, p.b), kCannotFollow);
  EXPECT_NE(checkJoin2(&p.a, &p.b), kFollows);
  p.a.lastPesLength[audio] = 0;  // unbounded: nothing to compare
  EXPECT_EQ(pesLengthTest(p.a, p.b), kUndecided);
}

TEST(FragmentRecord, MergeTakesTheLaterEndAndRoundsLengthsToSectors) {
  AVC_FRAGMENT t;
  t.length = 2048;
  t.firstAts = 10;
  t.lastAts = 20;
  t.lastCc[0] = 3;
  t.iPicSector = 100;
  t.iPicOffset = 64;
  t.picturesSinceI = 4;
  t.mdpmFirst = t.mdpmLast = kTen;
  AVC_FRAGMENT s;
  s.length = 1000;
  s.firstAts = 30;
  s.lastAts = 40;
  s.lastCc[0] = 5;
  s.firstCc[0] = 4;
  s.tailLength = 64;
  s.tail[0] = 0x12;
  s.mdpmFirst = s.mdpmLast = kTen + 5;
  s.lastPictureType = 1;
  s.picturesSinceI = 2;
  mergeFragment(t, s, 512);
  // The source's 1000 bytes are rounded up to two sectors of 512, so the merged length is 3072 and
  // stays a multiple of the sector size.
  EXPECT_EQ(t.length, 2048u + 1024u);
  EXPECT_EQ(t.firstAts, 10u);
  EXPECT_EQ(t.lastAts, 40u);
  EXPECT_EQ(t.lastCc[0], 5);
  EXPECT_EQ(t.mdpmFirst, kTen);
  EXPECT_EQ(t.mdpmLast, kTen + 5);
  EXPECT_EQ(t.tailLength, 64);
  EXPECT_EQ(t.tail[0], 0x12);
  EXPECT_EQ(t.picturesSinceI, 6);
  EXPECT_EQ(t.iPicSector, 100u);
}

// A unit holding an I picture and a P picture after it restarts the count at its I picture.
TEST(FragmentRecord, MergeCountsPicturesFromTheSourcesIPicture) {
  AVC_FRAGMENT t;
  t.iPicSector = 100;
  t.iPicOffset = 0;
  t.picturesSinceI = 9;
  AVC_FRAGMENT s;
  s.iPicSector = 104;
  s.iPicOffset = 192;
  s.lastPictureType = 1;
  s.picturesSinceI = 2;
  mergeFragment(t, s, 512);
  EXPECT_EQ(t.picturesSinceI, 2);
  EXPECT_EQ(t.iPicSector, 104u);
  EXPECT_EQ(t.prevIPicSector, 100u);
}

TEST(FragmentRecord, StaysLeanForAHundredThousandFragments) {
  // Allows 560 bytes per record. Fragments are held in large numbers, so a bigger buffer or one
  // more array per class multiplies quickly.
  EXPECT_LE(sizeof(AVC_FRAGMENT) * 100000, 56u * 1000 * 1000) << sizeof(AVC_FRAGMENT) << " bytes each";
}
