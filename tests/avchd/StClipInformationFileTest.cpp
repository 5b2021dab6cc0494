/*
 * Turns clip information records into bytes and checks them in three ways: libbluray parses the
 * file back, fixed offsets and hex strings pin the layout, and spoiled records must throw from a
 * known source line. The layout tests go through writeAndRead, which saves into the fixture's
 * temporary directory, and then examine the bytes it returns. The parameterised suites need no
 * file: one damages a valid 3D record, the other asks isProgressive1080 about bare stream lists.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "avchd/DatabaseSections.h"
#include "avchd/StClipInformationFile.h"
#include "tests/avchd/BlurayReader.h"
#include "tests/avchd/ByteView.h"
#include "tests/avchd/CaseTable.h"
#include "tests/avchd/DatabaseRecords.h"
#include "tests/support/TempDir.h"

using namespace avchdtest;

namespace {

class ClipInformationFile : public ::testing::Test {
 protected:
  void SetUp() override { keepBlurayCacheIn(m_dir.file("cache")); }

  // Writes the record, lets libbluray read it back and compares every field it parses.
  Bytes writeAndRead(const ST_CLIP_INFORMATION_FILE& record) {
    const Bytes bytes = avchd::recordBytes(record);
    const std::string path = m_dir.file("00000.CPI");
    saveBytes(path, bytes);
    ClpiPointer parsed = readClpi(path);
    EXPECT_NE(parsed, nullptr) << "libbluray refused the file";
    // EXPECT_NE lets the test go on after a failure, so a null pointer must not be dereferenced
    // here; the bytes are still returned for the layout checks.
    if (parsed) expectClpiMatches(*parsed, record);
    return bytes;
  }

  testsupport::TempDir m_dir;
};

// A 24-byte extension header, then a 70-byte block that starts with CLEX. The leading length
// leaves itself out: 0x5A is 24 + 70 - 4 = 90. Positions inside the block count from its first
// letter, so 0x30 leads to the part starting with 00000012.
const std::string kTwoDimensionalExtension =
    "0000005A 00000018 000000 01 1000 0100 00000018 00000046"
    "434C4558 00000000 00000030 00000000 00000000 00000000 00000000000000000000000000000000"
    "00000004 0108 A000"
    "00000012 00 01 01 00 1011 0B 1B 01 64 40 28 000000000000";

TEST_F(ClipInformationFile, TwoDimensionalClipHasTheSectionsWhereTheyBelong) {
  const Bytes bytes = writeAndRead(twoDimensionalClip(2, 5));
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "HDMV0100");
  // The sections follow without gaps, a start being the previous start plus 4 plus the previous
  // length: 220 + 4 + 22 = 246, then 246 + 4 + 82 = 332. Coarse entries take 8 bytes and fine ones
  // 4, so 2 and 5 of them put ClipMark at 392 and the extension at 396.
  EXPECT_EQ(be32(bytes, 8), 220u);
  EXPECT_EQ(be32(bytes, 12), 246u);
  EXPECT_EQ(be32(bytes, 16), 332u);
  EXPECT_EQ(be32(bytes, 20), 356u + 8 * 2 + 4 * 5);
  EXPECT_EQ(be32(bytes, 24), 360u + 8 * 2 + 4 * 5);
  EXPECT_EQ(be32(bytes, 40), 176u);
  EXPECT_EQ(be32(bytes, 220), 22u);
  EXPECT_EQ(be32(bytes, 246), 82u);
  EXPECT_EQ(be32(bytes, 332), 20u + 8 * 2 + 4 * 5);
  EXPECT_EQ(be32(bytes, 392), 0u);  // ClipMark
  EXPECT_EQ(slice(bytes, 396, bytes.size() - 396), fromHex(kTwoDimensionalExtension));
}

TEST_F(ClipInformationFile, ThreeDimensionalClipAddsTheDependentViewBlocks) {
  const ST_CLIP_INFORMATION_FILE record = threeDimensionalClip(2, 5);
  const Bytes bytes = writeAndRead(record);
  const size_t cpi = be32(bytes, 16);
  const size_t extension = be32(bytes, 24);
  const size_t clex = extension + 24;
  EXPECT_EQ(be32(bytes, extension + 20), 110u + 60);  // block D: 24 + 8c + 4f
  EXPECT_EQ(be32(bytes, clex + 8), 48u);
  EXPECT_EQ(be32(bytes, clex + 16), 70u);
  EXPECT_EQ(be32(bytes, clex + 20), 110u);
  EXPECT_EQ(slice(bytes, clex + 70, 40),
            fromHex("00000024 00 01 00000000 0100 01 00 1012 15 20 64 30 0000 00000000000000000000000000000000 0000"));
  // 60 bytes are the whole section with its length field: 24 + 8 * 2 + 4 * 5. Byte 9 is the low
  // byte of the PID, so 0x1011 becomes 0x1012 and the rest must match byte for byte.
  Bytes dependentCpi = slice(bytes, cpi, 60);
  dependentCpi[9] = 0x12;  // the same entries under the dependent view's PID
  EXPECT_EQ(slice(bytes, clex + 110, 60), dependentCpi);
}

TEST_F(ClipInformationFile, ProgressiveClipKeepsTheTypeIndicator) {
  ST_CLIP_INFORMATION_FILE record = twoDimensionalClip();
  record.streams.front().frameRate = 7;
  record.formatIdentifier.set("HDPR");
  record.applicationType = 10;
  record.extensionId2.value = 0x0110;
  record.epMapPid.value = 0x1011;
  const Bytes bytes = writeAndRead(record);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "HDMV");
  // The second id lies 14 bytes into the extension, where the 2D string above has 0100.
  EXPECT_EQ(be16(bytes, be32(bytes, 24) + 14), 0x0110);
}

struct CheckCase {
  std::string name;
  std::function<void(ST_CLIP_INFORMATION_FILE&)> spoil;
  // The line of the expected throw in StClipInformationFile.cpp. An edit that shifts the checks
  // there means updating this table too.
  uint32_t line;
};

class ClipInformationChecks : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ClipInformationChecks, ThrowAtTheirSite) {
  // Starts from a complete 3D record, so the case's own change is what throws.
  ST_CLIP_INFORMATION_FILE record = threeDimensionalClip();
  GetParam().spoil(record);
  expectThrowsAt([&] { avchd::recordBytes(record); }, 0xE0010006, "StClipInformationFile.cpp", GetParam().line);
}

ST_MVC_STREAM_CODING_INFO& dependentView(ST_CLIP_INFORMATION_FILE& r) { return r.extension.mvcStreams.front(); }

// No entry and too many entries share a line because one check covers both ends. DependentMapEmpty
// also expects 293, so the dependent view's map has to pass the same check as the main one.
// TenStreams pads with graphics streams so that the count is at fault.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipInformationChecks,
    ::testing::Values(
        CheckCase{"DependentVideoFormat", [](auto& r) { dependentView(r).videoFormat = 3; }, 135},
        CheckCase{"DependentFrameRate", [](auto& r) { dependentView(r).frameRate = 2; }, 144},
        CheckCase{"DependentAspectRatio", [](auto& r) { dependentView(r).aspectRatio = 2; }, 148},
        CheckCase{"ResolutionCode", [](auto& r) { r.extension.resolutionCode.value = 5; }, 204},
        CheckCase{"EndPositionOffsetZero", [](auto& r) { r.epFine[3].iEndPositionOffset = 0; }, 253},
        CheckCase{"NoCoarseEntry", [](auto& r) { r.epCoarse.clear(); }, 288},
        CheckCase{"TooManyCoarseEntries", [](auto& r) { r.epCoarse.resize(0x6001); }, 288},
        CheckCase{"NoFineEntry", [](auto& r) { r.epFine.clear(); }, 293},
        CheckCase{"TooManyFineEntries", [](auto& r) { fillEpMap(r.epCoarse, r.epFine, 180000, 1000); }, 293},
        CheckCase{"DependentMapEmpty", [](auto& r) { r.extension.mvcEpMaps.front().fine.clear(); }, 293},
        CheckCase{"VideoFormat", [](auto& r) { r.streams[0].videoFormat = 7; }, 516},
        CheckCase{"FrameRate", [](auto& r) { r.streams[0].frameRate = 5; }, 525},
        CheckCase{"AspectRatio", [](auto& r) { r.streams[0].aspectRatio = 1; }, 530},
        CheckCase{"AudioPresentationType", [](auto& r) { r.streams[1].audioPresentationType = 2; }, 547},
        CheckCase{"SamplingFrequency", [](auto& r) { r.streams[2].samplingFrequency = 3; }, 553},
        CheckCase{"CodingType", [](auto& r) { r.streams[1].streamCodingType = 0x20; }, 573},
        CheckCase{"NoStream", [](auto& r) { r.streams.clear(); }, 605},
        CheckCase{"TenStreams", [](auto& r) { r.streams.resize(10, graphicsStream(0x1200, 0x90)); }, 605}),
    CaseName());

struct ProgressiveCase {
  std::string name;
  std::vector<ST_STREAM_CODING_INFO> streams;
  bool progressive;
};

class Progressive1080 : public ::testing::TestWithParam<ProgressiveCase> {};

// Format 6 with rate 6 or 7 counts as progressive. A leading audio stream is passed over, but once
// a video stream is found no later one is tried: 6 with rate 4 before 6 with rate 7 gives false.
TEST_P(Progressive1080, IsDecidedByTheFirstVideoStream) {
  ST_CLIP_INFORMATION_FILE record;
  record.streams = GetParam().streams;
  EXPECT_EQ(ST_CLIP_INFORMATION_FILE::isProgressive1080(record), GetParam().progressive);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Progressive1080,
    ::testing::Values(ProgressiveCase{"At5994", {audioStream(), videoStream(6, 7)}, true},
                      ProgressiveCase{"At50", {videoStream(6, 6)}, true},
                      ProgressiveCase{"Interlaced", {videoStream(4, 7)}, false},
                      ProgressiveCase{"At2997", {videoStream(6, 4)}, false},
                      ProgressiveCase{"SecondVideoDoesNotCount", {videoStream(6, 4), videoStream(6, 7)}, false},
                      ProgressiveCase{"NoVideo", {audioStream()}, false}),
    CaseName());

}  // namespace
