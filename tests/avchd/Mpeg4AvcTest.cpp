/*
 * Feeds synthetic transport streams to the stream analysis and checks what it gathers from the
 * H.264 pictures: resolution, entry points, presentation times, recording time and the data of a
 * 3D dependent view. The helpers join NAL units into pictures, a SourcePacketWriter wraps these
 * into source packets behind a program map, and analyze answers 1 for a usable stream or 0 for an
 * unusable one while filling clip. Tables cover the variations of one rule, and the later tests
 * damage finished streams byte by byte.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/avchd/CaseTable.h"
#include "tests/avchd/SourcePackets.h"
#include "tests/avchd/StreamAnalysisFixture.h"

using namespace avchdtest;

namespace {

// Binary-coded decimal, two digits to a byte: 2023-11-05 09:30:15.
const Bcd7 kTime{0x20, 0x23, 0x11, 0x05, 0x09, 0x30, 0x15};

Bytes iPicture(uint32_t width = 1920, bool idr = true) {
  return accessUnitDelimiter(0) + sequenceParameterSet(width) + pictureParameterSet() + slice(idr);
}
Bytes pPicture() { return accessUnitDelimiter(1) + slice(false); }
Bytes bPicture() { return accessUnitDelimiter(2) + slice(false); }

// A stream of the program map and the base-view pictures given with their times.
Bytes baseViewStream(const std::vector<std::pair<uint64_t, Bytes>>& pictures) {
  // The program map takes packet 0, so the first picture starts in packet 1. Pictures are written
  // in the order given, which is decoding order and need not follow their times.
  SourcePacketWriter writer;
  writer.pmt({videoEntry(), ac3Entry()});
  for (const auto& [pts, picture] : pictures) writer.pes(0x1011, pts, picture);
  return writer.bytes();
}

size_t offsetOf(const Bytes& haystack, const Bytes& needle) {
  // A needle that does not occur gives the size of the haystack, so callers pass a part they have
  // just put in.
  return static_cast<size_t>(std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) -
                             haystack.begin());
}

class PictureParsing : public StreamAnalysis {};

struct SplitCase {
  std::string name;
  size_t intoStartCode;  // bytes of the start code left in the first packet
};

class SplitStartCode : public StreamAnalysis, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitStartCode, IsFoundAcrossThePacketBorder) {
  // The PPS start code that lets the SPS be read is split between the first two packets.
  const Bytes picture = iPicture(1440);
  SourcePacketWriter writer;
  writer.pmt({videoEntry(), ac3Entry()});
  // The last argument is the number of picture bytes that go into the first packet. With 2, that
  // packet ends in the two zeros of the PPS start code and the next one begins with its 01.
  writer.pes(0x1011, 90000, picture, offsetOf(picture, pictureParameterSet()) + GetParam().intoStartCode);
  writer.pes(0x1011, 93003, pPicture());
  ASSERT_EQ(analyze(writer.bytes()), 1);
  // An SPS counts only once the PPS behind it is recognised, so a missed start code would leave
  // the resolution code at 0.
  EXPECT_EQ(clip.info.extension.resolutionCode.value, 2);
}

TEST_P(SplitStartCode, TrimsTheSeiCollectedBeforeIt) {
  // The SEI ends with its last tag; its bytes must lose exactly the start code's part in the
  // first packet, or the tag is cut off.
  const Bytes sei = userDataSei("MDPM",
                                mdpmData({{0x18, {0x00, kTime[0], kTime[1], kTime[2]}},
                                          {0x19, {kTime[3], kTime[4], kTime[5], kTime[6]}}}),
                                false);
  const Bytes picture = accessUnitDelimiter(0) + sequenceParameterSet(1920) + pictureParameterSet() + sei + slice(true);
  SourcePacketWriter writer;
  writer.pmt({videoEntry(), ac3Entry()});
  writer.pes(0x1011, 90000, picture, offsetOf(picture, slice(true)) + GetParam().intoStartCode);
  writer.pes(0x1011, 93003, pPicture());
  ASSERT_EQ(analyze(writer.bytes()), 1);
  // The seconds, 0x15, are the last byte of the last tag. In the case TwoZeros two bytes have to
  // come off the collected SEI; taking three would lose the seconds.
  EXPECT_EQ(clip.recordingTime, kTime);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitStartCode,
                         ::testing::Values(SplitCase{"OneZero", 1}, SplitCase{"TwoZeros", 2},
                                           SplitCase{"HeaderByteInTheNextPacket", 3}),
                         CaseName());

struct WidthCase {
  std::string name;
  uint32_t width;
  uint8_t resolutionCode;  // 0: the stream is unusable
};

class PictureWidth : public StreamAnalysis, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(PictureWidth, GivesTheResolutionCode) {
  const int result = analyze(baseViewStream({{90000, iPicture(GetParam().width)}, {93003, pPicture()}}));
  // A width without a code, such as 704, makes the whole stream unusable, so result and code are
  // checked together.
  EXPECT_EQ(result, GetParam().resolutionCode ? 1 : 0);
  EXPECT_EQ(clip.info.extension.resolutionCode.value, GetParam().resolutionCode);
}

INSTANTIATE_TEST_SUITE_P(Cases, PictureWidth,
                         ::testing::Values(WidthCase{"W1920", 1920, 1}, WidthCase{"W1440", 1440, 2},
                                           WidthCase{"W1280", 1280, 3}, WidthCase{"W720", 720, 4},
                                           WidthCase{"W704", 704, 0}),
                         CaseName());

TEST_F(PictureParsing, AnSpsIsReadOnlyWhenItsPpsFollows) {
  // The SEI between SPS and PPS keeps the SPS from being read, which leaves no resolution and a
  // result of 0. The recording time is still taken, so clip can be partly filled after a 0.
  const Bytes spsThenSei = accessUnitDelimiter(0) + sequenceParameterSet(1920) + recordingTimeSei(kTime) +
                           pictureParameterSet() + slice(true);
  EXPECT_EQ(analyze(baseViewStream({{90000, spsThenSei}, {93003, pPicture()}})), 0);
  EXPECT_EQ(clip.info.extension.resolutionCode.value, 0);
  EXPECT_EQ(clip.recordingTime, kTime);
}

TEST_F(PictureParsing, AnSpsThatRunsOnIsIgnored) {
  const Bytes runningOn =
      accessUnitDelimiter(0) + sequenceParameterSet(1440) + Bytes(70000, 0xAA) + pictureParameterSet() + slice(true);
  ASSERT_EQ(analyze(baseViewStream({{90000, runningOn}, {93003, iPicture(1280)}, {96006, pPicture()}})), 1);
  EXPECT_EQ(clip.info.extension.resolutionCode.value, 3);
}

TEST_F(PictureParsing, IPicturesOfTheSameFineTimeGiveOneEntry) {
  ASSERT_EQ(analyze(baseViewStream({{90000, iPicture()}, {90100, iPicture()}, {93003, pPicture()}})), 1);
  EXPECT_EQ(clip.info.epFine.size(), 1u);
}

TEST_F(PictureParsing, AWrapOfTheFineTimeAddsACoarseEntry) {
  const uint64_t start = (1u << 20) - 512;  // the largest fine time
  // The fine time is 11 bits of the time shifted right by 9. The three pictures give 2047, 1 and
  // 3: only the second is lower than the one before it, so only it opens a new coarse entry.
  ASSERT_EQ(analyze(baseViewStream({{start, iPicture()}, {start + 1024, iPicture()}, {start + 2048, iPicture()}})), 1);
  const auto& coarse = clip.info.epCoarse;
  ASSERT_EQ(coarse.size(), 2u);
  EXPECT_EQ(coarse[1].refToEpFineId.value, 1u);
  // The coarse time is the time shifted right by 19: 1049088 gives 2, while the first picture, at
  // 1048064, gives 1.
  EXPECT_EQ(coarse[1].ptsEpCoarse.value, ((start + 1024) >> 19) & 0x3FFF);
  EXPECT_EQ(clip.info.epFine.size(), 3u);
}

struct SpanCase {
  std::string name;
  size_t packets;
  uint8_t code;
};

class PictureSpan : public StreamAnalysis, public ::testing::WithParamInterface<SpanCase> {};

TEST_P(PictureSpan, GivesTheEndPositionOffset) {
  // The first packet of a picture also carries the PES header and so holds fewer picture bytes;
  // the others hold 184 each. The sum fills the wanted number of packets exactly.
  const size_t bytes = SourcePacketWriter::kFirstPayload + 184 * (GetParam().packets - 1);
  const Bytes head = accessUnitDelimiter(0) + sequenceParameterSet(1920) + pictureParameterSet();
  // A slice comes out five bytes longer than the size asked for, hence the subtraction; the
  // assertion below holds the helper to it.
  const Bytes picture = head + slice(true, bytes - head.size() - 5);
  ASSERT_EQ(picture.size(), bytes);
  ASSERT_EQ(analyze(baseViewStream({{90000, picture}, {93003, pPicture()}})), 1);
  ASSERT_EQ(clip.info.epFine.size(), 1u);
  EXPECT_EQ(clip.info.epFine[0].iEndPositionOffset.getByte(), GetParam().code);
}

// 682 packets of 192 bytes make 130944 bytes and 683 make 131136, so the two cases lie on either
// side of 131072.
INSTANTIATE_TEST_SUITE_P(Cases, PictureSpan,
                         ::testing::Values(SpanCase{"Packets682", 682, 1}, SpanCase{"Packets683", 683, 2}),
                         CaseName());

struct RecordingTimeCase {
  std::string name;
  std::vector<Bytes> seis;  // one per I picture
  Bcd7 expected;
};

class RecordingTime : public StreamAnalysis, public ::testing::WithParamInterface<RecordingTimeCase> {};

TEST_P(RecordingTime, IsTakenFromTheFirstCompleteMdpm) {
  std::vector<std::pair<uint64_t, Bytes>> pictures;
  uint64_t pts = 90000;
  for (const Bytes& sei : GetParam().seis) {
    pictures.push_back({pts, accessUnitDelimiter(0) + sequenceParameterSet(1920) + pictureParameterSet() + sei +
                                 slice(true)});
    pts += 90000;
  }
  ASSERT_EQ(analyze(baseViewStream(pictures)), 1);
  // An expected value of {} is all zeros, meaning that no time was taken.
  EXPECT_EQ(clip.recordingTime, GetParam().expected);
}

Bytes mdpm(std::vector<std::pair<uint8_t, std::array<uint8_t, 4>>> tags) { return userDataSei("MDPM", mdpmData(tags)); }

// The date tag holds the year and month after a leading byte; the day is the first byte of the
// other tag. A time is therefore complete only with both.
const std::pair<uint8_t, std::array<uint8_t, 4>> kDate{0x18, {0x00, 0x20, 0x23, 0x11}};
const std::pair<uint8_t, std::array<uint8_t, 4>> kClock{0x19, {0x05, 0x09, 0x30, 0x15}};
// Date and time, but a tag count of 1.
Bytes undercountedMdpm() {
  Bytes data = mdpmData({kDate, kClock});
  // The first byte is the tag count. With 1 the reading stops after the date, although the time
  // follows.
  data[0] = 1;
  return userDataSei("MDPM", data);
}

const Bcd7 kOther{0x20, 0x24, 0x01, 0x01, 0x00, 0x00, 0x00};

// In ALaterOneCompletesWhatWasMissing the first SEI has a date only, and the result is wholly that
// of the second: 2024-01-01 rather than a mixture with November 2023.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingTime,
    ::testing::Values(RecordingTimeCase{"DateThenTime", {mdpm({kDate, kClock})}, kTime},
                      RecordingTimeCase{"TimeBeforeDateEndsTheReading", {mdpm({kClock, kDate})}, {}},
                      RecordingTimeCase{"OnlyTheFirstIsTaken", {mdpm({kDate, kClock}), recordingTimeSei(kOther)}, kTime},
                      RecordingTimeCase{"ALaterOneCompletesWhatWasMissing",
                                        {mdpm({kDate}), recordingTimeSei(kOther)}, kOther},
                      RecordingTimeCase{"TagsBeyondTheCountAreNotRead", {undercountedMdpm()}, {}}),
    CaseName());

TEST_F(PictureParsing, ClosedCaptionsSetTheFlagOfTheVideoStream) {
  const Bytes captioned =
      accessUnitDelimiter(0) + sequenceParameterSet(1920) + pictureParameterSet() + closedCaptionSei() + slice(true);
  ASSERT_EQ(analyze(baseViewStream({{90000, captioned}, {93003, pPicture()}})), 1);
  EXPECT_EQ(clip.info.streams[0].ccFlag.getByte(), 1);
}

TEST_F(PictureParsing, FieldPairsCountOnlyAccessUnitsWithTwoDelimiters) {
  // Two delimiters in one PES packet make a field pair. The single pictures that follow the pairs
  // add no entry point and do not move the end, which stays at (93003 + 3003) / 2 = 48003.
  const Bytes iPair = iPicture() + accessUnitDelimiter(0) + slice(false);
  const Bytes pPair = pPicture() + accessUnitDelimiter(1) + slice(false);
  ASSERT_EQ(analyze(baseViewStream({{90000, iPair}, {93003, pPair}, {96006, iPicture()}, {99009, pPicture()}})), 1);
  EXPECT_EQ(clip.info.epFine.size(), 1u);
  EXPECT_EQ(clip.info.presentationEndTime.value, (93003u + 3003) / 2);
}

struct StartCase {
  std::string name;
  bool idr;
  uint32_t start;
};

class PresentationStart : public StreamAnalysis, public ::testing::WithParamInterface<StartCase> {};

TEST_P(PresentationStart, IncludesTheLeadingPicturesOfAnIdrPicture) {
  const Bytes stream =
      baseViewStream({{96006, iPicture(1920, GetParam().idr)}, {90000, bPicture()}, {102012, pPicture()}});
  ASSERT_EQ(analyze(stream), 1);
  EXPECT_EQ(clip.info.presentationStartTime.value, GetParam().start);
  // The end is the last picture's time plus one picture of 3003 ticks, halved to 45 kHz: 105015 /
  // 2 gives 52507, rounded down.
  EXPECT_EQ(clip.info.presentationEndTime.value, (102012u + 3003) / 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, PresentationStart,
                         ::testing::Values(StartCase{"Idr", true, 45000}, StartCase{"NonIdr", false, 48003}),
                         CaseName());

TEST_F(PictureParsing, PacketsWithOnlyAnAdaptationFieldCarryNoPayload) {
  // A PCR carrier on the video PID between the two halves of a split start code.
  const Bytes picture = iPicture(1280);
  SourcePacketWriter writer;
  writer.pmt({videoEntry(), ac3Entry()});
  writer.pes(0x1011, 90000, picture, offsetOf(picture, pictureParameterSet()) + 2);
  writer.pes(0x1011, 93003, pPicture());
  Bytes stream = writer.bytes();
  // The higher index goes first, because inserting at 0 would move the split halves by one packet.
  insertAdaptationOnly(stream, 2, 0x1011);
  insertAdaptationOnly(stream, 0, 0x1011);
  ASSERT_EQ(analyze(stream), 1);
  EXPECT_EQ(clip.info.extension.resolutionCode.value, 3);
  EXPECT_EQ(clip.info.epFine[0].spnEpFine.value, 2u);
}

struct UnusableCase {
  std::string name;
  std::function<Bytes()> stream;
};

class UnusableStream : public StreamAnalysis, public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(UnusableStream, GivesZero) { EXPECT_EQ(analyze(GetParam().stream()), 0); }

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableStream,
    ::testing::Values(
        UnusableCase{"PesStartWithoutDelimiter",
                     [] { return baseViewStream({{90000, iPicture()}, {93003, slice(false)}}); }},
        UnusableCase{"OnlyPPictures", [] { return baseViewStream({{90000, pPicture()}, {93003, pPicture()}}); }},
        UnusableCase{"PesStartWithoutPts",
                     [] {
                       Bytes stream = baseViewStream({{90000, iPicture()}, {93003, pPicture()}});
                       uint8_t* second = stream.data() + 2 * 192;
                       // Byte 7 has the adaptation field flag and byte 8 the field's length, which
                       // does not count itself, hence the + 1. Without such a field the PES header
                       // starts at byte 8, and its flags are at 8 + 7 = 15.
                       const size_t adaptation = (second[7] & 0x20) ? second[8] + 1u : 0u;
                       second[adaptation + 15] = 0x00;  // PTS_DTS_flags of the second PES
                       return stream;
                     }},
        UnusableCase{"PesHeaderBeyondThePacketEnd",
                     [] {
                       // Its adaptation field leaves no room for a PES header; it ends the last block.
                       Bytes stream = baseViewStream({{90000, iPicture()}, {93003, pPicture()}});
                       SourcePacketWriter writer(0x10000, 2256);
                       // A block is 6144 bytes, or 32 packets. Null packets fill it until exactly
                       // one packet is missing, so the one written next is the last of its block.
                       while ((stream.size() + writer.bytes().size()) % 6144 != 6144 - 192)
                         writer.packet(0x1FFF, false, Bytes(184, 0xFF));
                       writer.packet(0x1011, true, Bytes{0x00});
                       return stream + writer.bytes();
                     }},
        UnusableCase{"MissingSyncByte",
                     [] {
                       Bytes stream = baseViewStream({{90000, iPicture()}, {93003, pPicture()}});
                       // Each source packet has four bytes in front of the transport packet, so
                       // the sync byte, 0x47, is at offset 4.
                       stream[192 + 4] = 0x46;
                       return stream;
                     }},
        UnusableCase{"PartPacketOnTheVideoPid",
                     [] {
                       Bytes stream = baseViewStream({{90000, iPicture()}, {93003, pPicture()}});
                       // Leaves 92 of the 192 bytes of the last packet, which belongs to the P
                       // picture.
                       stream.resize(stream.size() - 100);
                       return stream;
                     }}),
    CaseName());

TEST_F(PictureParsing, RandomPacketsNeverCrashTheAnalysis) {
  // A fixed seed repeats the same streams on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  const uint16_t pids[] = {0x0100, 0x1011, 0x1012, 0x1100, 0x1400};
  for (int round = 0; round < 200; ++round) {
    Bytes stream = syntheticClip(ClipSpec{.pictures = 4, .gop = 2, .threeDimensional = round % 2 == 1});
    for (size_t i = 0; i * 192 < stream.size(); ++i) {
      if (random() % 3) continue;
      uint8_t* packet = stream.data() + 192 * i;
      // Bytes 0 to 4 are kept, so the sync byte stays valid and the damage gets past that check.
      // The extra share of zeros makes start codes and zero lengths more likely.
      for (size_t b = 7; b < 192; ++b) packet[b] = static_cast<uint8_t>(random() % 5 == 0 ? 0 : random());
      // The two halves of the PID are drawn separately, so besides the listed PIDs there are
      // mixtures such as 0x0111.
      packet[5] = static_cast<uint8_t>((random() & 0x40) | pids[random() % 5] >> 8);
      packet[6] = static_cast<uint8_t>(pids[random() % 5]);
    }
    const int result = analyze(stream);
    EXPECT_TRUE(result == 0 || result == 1);
  }
}

}  // namespace

namespace {

class DependentView : public StreamAnalysis {};

TEST_F(DependentView, AnchorPicturesFillTheDependentMap) {
  ClipSpec spec;
  spec.threeDimensional = true;
  spec.offsetSequences = 5;
  ASSERT_EQ(analyze(syntheticClip(spec)), 1);
  const ST_CLIP_EXTENSION_DATA& extension = clip.info.extension;
  ASSERT_EQ(extension.mvcStreams.size(), 1u);
  EXPECT_EQ(extension.mvcStreams[0].videoFormat.getByte(), 6);
  EXPECT_EQ(extension.mvcStreams[0].frameRate.getByte(), 4);
  EXPECT_EQ(extension.mvcStreams[0].aspectRatio.getByte(), 3);
  ASSERT_EQ(extension.mvcEpMaps.size(), 1u);
  EXPECT_EQ(extension.mvcEpMaps[0].pid.value, 0x1012);
  ASSERT_EQ(extension.mvcEpMaps[0].fine.size(), 2u);
  // The second anchor is picture 15; its fine time uses the same 11 bits above bit 9 as the
  // entries of the base view.
  EXPECT_EQ(extension.mvcEpMaps[0].fine[1].ptsEpFine.value, (pictureTime(spec, 15) >> 9) & 0x7FF);
  EXPECT_EQ(clip.offsetSequenceCount, 5);
  // The dependent view is listed in the extension data only, so just the video and the audio
  // stream remain here.
  EXPECT_EQ(clip.info.streams.size(), 2u);
}

TEST_F(DependentView, AShortOffsetMetadataPayloadIsIgnored) {
  ClipSpec spec;
  spec.threeDimensional = true;
  spec.offsetSequences = 5;
  spec.offsetMetadataSize = 29;
  ASSERT_EQ(analyze(syntheticClip(spec)), 1);
  // The short payload costs only the offset sequences; the clip itself stays usable.
  EXPECT_EQ(clip.offsetSequenceCount, 0);
}

TEST_F(DependentView, AnEarlierEndOfTheDependentViewEndsTheClip) {
  ClipSpec spec;
  spec.threeDimensional = true;
  spec.dependentPictures = 20;
  ASSERT_EQ(analyze(syntheticClip(spec)), 1);
  // With 20 dependent pictures the last is number 19, and the end is taken from it although the
  // base view goes on.
  EXPECT_EQ(clip.info.presentationEndTime.value, (pictureTime(spec, 19) + 3003) / 2);
}

struct UnwritableCase {
  std::string name;
  std::function<void(ClipSpec&)> change;
};

class UnwritableThreeDimensionalClip : public StreamAnalysis, public ::testing::WithParamInterface<UnwritableCase> {};

// What the database writers would refuse is answered 0 beforehand, so that one clip cannot stop the
// rebuild of all the others.
TEST_P(UnwritableThreeDimensionalClip, GivesZero) {
  ClipSpec spec;
  spec.threeDimensional = true;
  // The unchanged clip has to pass first, so that the 0 below can only come from the one changed
  // setting.
  ASSERT_EQ(analyze(syntheticClip(spec)), 1);
  GetParam().change(spec);
  EXPECT_EQ(analyze(syntheticClip(spec)), 0);
}

// NoSharedEntryPoint delays the dependent view by 1024 ticks, two steps of the 512-tick fine time,
// so its entry points no longer match those of the base view.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnwritableThreeDimensionalClip,
    ::testing::Values(UnwritableCase{"DependentVideoFormat3", [](ClipSpec& s) { s.dependentVideoFormat = 3; }},
                      UnwritableCase{"DependentFrameRate2", [](ClipSpec& s) { s.frameRate = 2; }},
                      UnwritableCase{"DependentAspectRatio2", [](ClipSpec& s) { s.dependentAspectRatio = 2; }},
                      UnwritableCase{"NoSharedEntryPoint", [](ClipSpec& s) { s.dependentDelay = 1024; }},
                      UnwritableCase{"SvcSliceExtension", [](ClipSpec& s) { s.svcSliceExtension = true; }}),
    CaseName());

}  // namespace
