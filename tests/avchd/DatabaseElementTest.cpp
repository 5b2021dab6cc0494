/*
 * Runs synthetic transport streams through the fixture's analyze() and checks its result, 1 for a
 * usable stream and 0 for an unusable one, together with the clip record it leaves in the fixture.
 * The suites start from a stream that is accepted and vary its size, arrival stamps, program map
 * or number of entry points, so each limit is pinned from both sides. A parameterized test looks
 * at the record only after a result of 1; for a rejected stream nothing is expected of its fields.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/avchd/CaseTable.h"
#include "tests/avchd/SourcePackets.h"
#include "tests/avchd/StreamAnalysisFixture.h"

using namespace avchdtest;

namespace {

// Null packets up to the given size.
Bytes paddedTo(Bytes stream, size_t size) {
  SourcePacketWriter writer(0x100000, 2256);
  while (stream.size() + writer.bytes().size() < size) writer.packet(0x1FFF, false, Bytes(184, 0xFF));
  // The loop stops at or beyond the wanted size, so the resize can only cut and its fill byte is
  // never used. The cut may fall inside a packet: 40 blocks and 8 bytes are 245768 bytes, which
  // leaves 1280 whole packets and the first 8 bytes of another. A stream that is already longer
  // than the size is cut as well.
  stream = stream + writer.bytes();
  stream.resize(size, 0x47);
  return stream;
}

TEST_F(StreamAnalysis, FillsTheClipRecordOfAUsableStream) {
  ClipSpec spec;
  spec.recordingTime = {0x20, 0x24, 0x07, 0x14, 0x10, 0x05, 0x00};
  const Bytes stream = syntheticClip(spec);
  ASSERT_EQ(analyze(stream), 1);
  const ST_CLIP_INFORMATION_FILE& info = clip.info;
  // The stamps count a 27 MHz clock and a packet carries 188 bytes without its stamp, so the
  // default step of 2256 gives 188 * 27000000 / 2256 = 2250000 bytes per second.
  EXPECT_EQ(info.tsRecordingRate.value, 2250000u);
  EXPECT_EQ(info.numberOfSourcePackets.value, stream.size() / 192);
  EXPECT_EQ(info.presentationStartTime.value, 45000u);
  // Clip times count at 45 kHz and picture times at 90 kHz, hence the halving. The 3003 is the
  // length of one picture at 29.97 Hz: the end lies behind the last picture, number 29 counted
  // from zero, and not at its start.
  EXPECT_EQ(info.presentationEndTime.value, (pictureTime(spec, 29) + 3003) / 2);
  ASSERT_EQ(info.streams.size(), 2u);
  EXPECT_EQ(info.streams[0].pid.value, 0x1011);
  EXPECT_EQ(info.streams[0].streamCodingType.getByte(), 0x1B);
  EXPECT_EQ(info.streams[0].videoFormat.getByte(), 4);
  EXPECT_EQ(info.streams[0].frameRate.getByte(), 4);
  EXPECT_EQ(info.streams[0].aspectRatio.getByte(), 3);
  EXPECT_EQ(info.streams[0].ccFlag.getByte(), 0);
  EXPECT_EQ(info.streams[1].pid.value, 0x1100);
  EXPECT_EQ(info.streams[1].audioPresentationType.getByte(), 3);
  EXPECT_EQ(info.streams[1].samplingFrequency.getByte(), 1);
  ASSERT_EQ(info.epFine.size(), 2u);
  ASSERT_EQ(info.epCoarse.size(), 1u);
  EXPECT_EQ(info.epCoarse[0].spnEpCoarse.value, 1u);  // the first I picture follows the program map
  EXPECT_EQ(info.epFine[0].spnEpFine.value, 1u);
  EXPECT_EQ(info.epFine[0].ptsEpFine.value, (pictureTime(spec, 0) >> 9) & 0x7FF);
  EXPECT_EQ(info.epFine[1].ptsEpFine.value, (pictureTime(spec, 15) >> 9) & 0x7FF);
  EXPECT_EQ(info.epFine[0].iEndPositionOffset.getByte(), 1);
  EXPECT_EQ(info.extension.resolutionCode.value, 1);
  EXPECT_EQ(info.extension.profileIdc.value, 100);
  EXPECT_EQ(info.extension.levelIdc.value, 40);
  EXPECT_EQ(info.extension.constraintSet1Flag.getByte(), 1);
  EXPECT_EQ(info.extension.constraintSet0Flag.getByte(), 0);
  EXPECT_TRUE(info.extension.mvcStreams.empty());
  EXPECT_EQ(clip.recordingTime, spec.recordingTime);
  EXPECT_EQ(clip.sourcePath.substr(clip.sourcePath.size() - 9), "00001.MTS");
}

struct SizeCase {
  std::string name;
  size_t blocks;
  size_t tail;  // bytes after whole blocks
  int result;
};

class StreamSizes : public StreamAnalysis, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(StreamSizes, EndInWholeBlocksOrAPartPacketOfEightBytes) {
  // 6144 bytes are 32 source packets of 192 bytes. The tail comes on top and may itself hold a
  // whole packet, as 192 + 191 does.
  const size_t size = GetParam().blocks * 6144 + GetParam().tail;
  const Bytes stream = paddedTo(syntheticClip(ClipSpec()), size);
  ASSERT_EQ(stream.size(), size);
  ASSERT_EQ(analyze(stream), GetParam().result);
  if (GetParam().result) {
    // A part packet counts as a packet, so the division rounds up: 245760 + 8 bytes are expected
    // as 1281 packets, and 245760 + 383 bytes as 1282.
    EXPECT_EQ(clip.info.numberOfSourcePackets.value, (size + 191) / 192);
  }
}

// The limit lies between a tail of 7 and one of 8 bytes, 8 being the stamp and the transport
// header together. OnePacketMore shows that the size need not be a multiple of 6144.
INSTANTIATE_TEST_SUITE_P(Cases, StreamSizes,
                         ::testing::Values(SizeCase{"WholeBlocks", 40, 0, 1}, SizeCase{"OnePacketMore", 40, 192, 1},
                                           SizeCase{"OneByteTail", 40, 1, 0}, SizeCase{"SevenByteTail", 40, 7, 0},
                                           SizeCase{"EightByteTail", 40, 8, 1},
                                           SizeCase{"PartPacketTail", 40, 192 + 191, 1}),
                         CaseName());

struct RateCase {
  std::string name;
  uint32_t firstAts;
  uint32_t step;
  uint32_t rate;  // 0: unusable
};

class RecordingRate : public StreamAnalysis, public ::testing::WithParamInterface<RateCase> {};

TEST_P(RecordingRate, ComesFromTheLargestStepRate) {
  ClipSpec spec;
  spec.atsStep = GetParam().step;
  Bytes stream = syntheticClip(spec);
  // The second argument is the stamp of the first packet. In AcrossTheWrap packet 20, counted from
  // zero, gets 0x3FFFFFF0, and the next one passes 2^30 and starts again at 2240; the rate must
  // come out as it does without the wrap.
  restamp(stream, GetParam().firstAts, GetParam().step);  // a wrap of the 30-bit clock may be crossed
  ASSERT_EQ(analyze(stream), GetParam().rate ? 1 : 0);
  if (GetParam().rate) {
    EXPECT_EQ(clip.info.tsRecordingRate.value, GetParam().rate);
  }
}

// Rates are expected as multiples of 10000: 5076000000 / 1451 is about 3498277 and becomes
// 3500000, and a step of 32 gives 158625000, which becomes 158630000. Steps of 0 and 1 yield no
// usable rate, so analyze() must return 0 instead of dividing by zero or reporting a huge value.
INSTANTIATE_TEST_SUITE_P(Cases, RecordingRate,
                         ::testing::Values(RateCase{"Step2256", 0, 2256, 2250000}, RateCase{"Step1692", 0, 1692, 3000000},
                                           RateCase{"Step1451RoundsUp", 0, 1451, 3500000},
                                           RateCase{"AcrossTheWrap", 0x3FFFFFF0 - 2256 * 20, 2256, 2250000},
                                           RateCase{"Step32", 0x3FFFFFF0, 0x20, 158630000},
                                           RateCase{"RepeatedStamp", 5, 0, 0}, RateCase{"StepOfOne", 5, 1, 0}),
                         CaseName());

}  // namespace

namespace {

struct PmtCase {
  std::string name;
  std::vector<PmtEntry> entries;
  int result;
  // Number of streams expected in the clip record, which can be lower than the number of entries;
  // it is not looked at when the result is 0.
  size_t streams;
};

class ProgramMap : public StreamAnalysis, public ::testing::WithParamInterface<PmtCase> {};

TEST_P(ProgramMap, ListsTheStreamsWithinTheFormat) {
  ClipSpec spec;
  spec.pmt = GetParam().entries;
  ASSERT_EQ(analyze(syntheticClip(spec)), GetParam().result);
  if (GetParam().result) {
    EXPECT_EQ(clip.info.streams.size(), GetParam().streams);
  }
}

PmtEntry lpcmEntry(uint16_t pid, uint8_t attributes) { return {0x80, pid, registrationDescriptor(0x80, attributes)}; }
PmtEntry graphicsEntry(uint8_t type, uint16_t pid) { return {type, pid, {}}; }
PmtEntry withAvcDescriptor(bool stillPictures) {
  PmtEntry entry = videoEntry();
  // The two variants differ in the top bit of the last byte alone, the still picture flag. The
  // descriptor goes in front of the entry's own ones, so the parser has to step over it by its
  // length of 4 to reach the registration.
  entry.descriptors = Bytes{0x28, 0x04, 0x64, 0x40, 0x28, static_cast<uint8_t>(stillPictures ? 0xBF : 0x3F)} +
                      entry.descriptors;
  return entry;
}

// An H.264 entry on 0x1013 is skipped and leaves one stream, but the same type on the audio PID
// 0x1100 rejects the clip. AvcDescriptorCutByTheLoopEnd uses the skipped PID with a descriptor
// that announces 4 bytes and has 2, so a broken descriptor loop counts even on an entry that would
// be ignored. The two LPCM attribute bytes in NineStreams are accepted ones, against which
// LpcmOfAnUnknownRate is set.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramMap,
    ::testing::Values(
        PmtCase{"VideoAndAc3", {videoEntry(), ac3Entry()}, 1, 2},
        PmtCase{"NineStreams",
                {videoEntry(), ac3Entry(0x1100), ac3Entry(0x1101), lpcmEntry(0x1102, 0x31), lpcmEntry(0x1103, 0x64),
                 graphicsEntry(0x90, 0x1200), graphicsEntry(0x90, 0x1201), graphicsEntry(0x91, 0x1400),
                 graphicsEntry(0x91, 0x1401)},
                1, 9},
        PmtCase{"VideoWithoutRegistration", {{0x1B, 0x1011, {}}, ac3Entry()}, 0, 0},
        PmtCase{"FrameRate5", {videoEntry(6, 5), ac3Entry()}, 0, 0},
        PmtCase{"AspectRatio1", {videoEntry(6, 4, 1), ac3Entry()}, 0, 0},
        PmtCase{"VideoOnAnotherPidIsIgnored", {videoEntry(), {0x1B, 0x1013, videoEntry().descriptors}}, 1, 1},
        PmtCase{"AvcDescriptorWithoutStills", {withAvcDescriptor(false)}, 1, 1},
        PmtCase{"AvcDescriptorWithStills", {withAvcDescriptor(true)}, 0, 0},
        PmtCase{"AvcDescriptorCutByTheLoopEnd", {videoEntry(), {0x1B, 0x1013, {0x28, 0x04, 0x64, 0x40}}}, 0, 0},
        PmtCase{"Ac3OfAnUnsupportedSampleRate",
                {videoEntry(), {0x81, 0x1100, registrationDescriptor(0x81, 0x31) + ac3Descriptor(1)}}, 0, 0},
        PmtCase{"Ac3WithoutItsDescriptor", {videoEntry(), {0x81, 0x1100, registrationDescriptor(0x81, 0x31)}}, 0, 0},
        PmtCase{"LpcmOfAnUnknownRate", {videoEntry(), lpcmEntry(0x1100, 0x32)}, 0, 0},
        PmtCase{"PidListedTwice", {videoEntry(), ac3Entry(0x1100), ac3Entry(0x1100)}, 0, 0},
        PmtCase{"AudioOnTheVideoPid", {videoEntry(), {0x81, 0x1011, ac3Entry().descriptors}}, 0, 0},
        PmtCase{"VideoOnAnAudioPid", {videoEntry(), {0x1B, 0x1100, videoEntry().descriptors}}, 0, 0}),
    CaseName());

TEST_F(StreamAnalysis, AnInteractiveGraphicsPacketMakesTheStreamUnusable) {
  ClipSpec spec;
  spec.pmt = {videoEntry(), graphicsEntry(0x91, 0x1400)};
  Bytes stream = syntheticClip(spec);
  // The listing alone is accepted. This first call proves it, so the 0 below can be put down to
  // the appended packet on 0x1400.
  ASSERT_EQ(analyze(stream), 1);
  SourcePacketWriter graphics(0x200000, 2256);
  graphics.packet(0x1400, true, Bytes(100, 0));
  EXPECT_EQ(analyze(stream + graphics.bytes()), 0);
}

}  // namespace

namespace {

struct CoarseCase {
  std::string name;
  size_t coarseEntries;
  int result;
};

class CoarseEntryLimit : public StreamAnalysis, public ::testing::WithParamInterface<CoarseCase> {};

TEST_P(CoarseEntryLimit, IsTheFormatsLimit) {
  // Each I picture's fine time is one below the last one's, so that nearly every entry needs a
  // coarse entry; pictures are added until the wanted number of coarse entries is reached.
  SourcePacketWriter writer;
  writer.pmt({videoEntry(), ac3Entry()});
  const Bytes picture = accessUnitDelimiter(0) + sequenceParameterSet(1920) + pictureParameterSet() + slice(true);
  size_t coarse = 0;
  uint64_t lastFine = 0;
  for (uint64_t i = 0; coarse < GetParam().coarseEntries; ++i) {
    // Steps of 512 lower the fine time by exactly one. The first time, 2^32, has a fine time of 0,
    // the second 2047, the third 2046 and so on.
    const uint64_t pts = (uint64_t{1} << 32) - 512 * i;
    const uint64_t fine = (pts >> 9) & 0x7FF;
    // A coarse entry is needed when the fine time fails to rise. It does rise from 0 to 2047 once
    // in 2048 pictures, and that picture shares the coarse entry before it; 0x6000 coarse entries
    // therefore take 24589 pictures, not 24576.
    if (i == 0 || fine <= lastFine) ++coarse;
    lastFine = fine;
    writer.pes(0x1011, pts, picture);
  }
  ASSERT_EQ(analyze(writer.bytes()), GetParam().result);
  if (GetParam().result) {
    EXPECT_EQ(clip.info.epCoarse.size(), GetParam().coarseEntries);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CoarseEntryLimit,
                         ::testing::Values(CoarseCase{"AtTheLimit", 0x6000, 1}, CoarseCase{"OneMore", 0x6001, 0}),
                         CaseName());

}  // namespace
