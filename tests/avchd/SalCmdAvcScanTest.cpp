/*
 * Puts pieces of a recorded stream on card images and checks which fragments and chains the
 * salvage scan finds there. Two routes are used: walk drives FragmentScan by hand and shows the
 * raw fragments, while scanChains runs CSalCmdAvc as a whole, joining included. Both repeat their
 * work over candidates without the packet-free sectors and expect the same result, so that
 * thinning cannot lose a fragment unnoticed. They read through the one QzSectorStream instance, so
 * an OpenCard has to be alive while they run.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "avchd/CSpaceBitmap.h"
#include "avchd/FragmentScan.h"
#include "avchd/SalCmdAvc.h"
#include "avchd/ScanProgress.h"
#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "platform/ErrorCodes.h"
#include "tests/avchd/AvchdTestCards.h"
#include "tests/support/Command.h"
#include "tests/support/avchd/TsPackets.h"

using namespace avchdtest;
using testsupport::Bytes;

namespace {

constexpr uint64_t kStreamSector = 1000;

class ScanTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { fixtureStream(firstRecording()); }

  const std::string& stream() const { return fixtureStream(firstRecording()); }
  uint64_t streamSize() const { return fileBytes(stream()).size(); }

  // The fragments the walk finds over the candidates, without joining; the same when the sectors
  // in which no fragment can begin or go on have left the candidates.
  static std::vector<FragmentView> walk(const CSpaceBitmap& candidates, uint32_t bytesPerSector = 512) {
    const auto fragments = walkOver(candidates, bytesPerSector);
    EXPECT_EQ(walkOver(*withoutPacketFreeSectors(candidates, bytesPerSector), bytesPerSector), fragments);
    return fragments;
  }

  // The chains a whole scan leaves, as the first sectors of their fragments; the same when the
  // sectors in which no fragment can begin or go on have left the candidates.
  static std::vector<std::vector<uint32_t>> scanChains(const CSpaceBitmap& candidates, uint32_t bytesPerSector = 512) {
    const auto chains = scanChainsOver(candidates, bytesPerSector);
    EXPECT_EQ(scanChainsOver(*withoutPacketFreeSectors(candidates, bytesPerSector), bytesPerSector), chains);
    return chains;
  }

 private:
  // Goes from fragment to fragment: findFragmentStart moves s to the start it found,
  // extendFragment carries on from the unit after, and the next search begins one unit past the
  // sector it returns. A unit is 2048 bytes, 4 sectors of 512 or 1 of 2048. Nothing is joined, so
  // chainEnd makes each fragment a chain alone.
  static std::vector<FragmentView> walkOver(const CSpaceBitmap& candidates, uint32_t bytesPerSector) {
    FragmentList list;
    std::atomic<int> cancel{0};
    ScanProgress progress;
    FragmentScan scan(candidates, *QzSectorStream::GetInstance(), bytesPerSector, cancel, progress);
    const uint32_t unit = 2048 / bytesPerSector;
    for (uint64_t s = 0;;) {
      auto fragment = scan.findFragmentStart(s);
      if (!fragment) break;
      s = scan.extendFragment(*fragment, s + unit) + unit;
      fragment->chainEnd = 1;
      list.append(std::move(fragment));
    }
    return viewOf(list);
  }

  static std::vector<std::vector<uint32_t>> scanChainsOver(const CSpaceBitmap& candidates, uint32_t bytesPerSector) {
    CSalCmdAvc scanner(bytesPerSector);
    scanner.scan(&candidates);
    EXPECT_EQ(scanner.getProgress(), 100u);
    return chainsOf(scanner.fragments());
  }
};

}  // namespace

class LeadingBytes : public ScanTest, public testing::WithParamInterface<uint32_t> {};

TEST_P(LeadingBytes, FragmentStartingInsideAPacketKeepsItsLead) {
  const uint32_t lead = GetParam();
  // Starts the copy lead bytes before packet 500, so that the first whole packet lies lead bytes
  // into the sector: for 64 the copy starts at byte 95936 and the packet at 96000. The length
  // checked below includes the lead.
  const uint64_t offset = 192 * 500 - lead;
  CardImage card(20000);
  card.put(stream(), offset, 1 << 20, kStreamSector);
  OpenCard open(card.path());
  const auto fragments = walk(CSpaceBitmap(card.sectors()));
  ASSERT_EQ(fragments.size(), 1u);
  EXPECT_EQ(fragments[0].startSector, kStreamSector);
  EXPECT_EQ(fragments[0].leadLength, lead);
  EXPECT_EQ(fragments[0].length, 1u << 20);
}

// 512 is 2 * 192 + 128, so a stream laid from a sector's start on meets later sectors with only
// these three leads.
INSTANTIATE_TEST_SUITE_P(Leads, LeadingBytes, testing::Values(0u, 64u, 128u));

TEST_F(ScanTest, NonCandidateSectorInsideAStreamEndsTheFragment) {
  CardImage card(20000);
  card.put(stream(), 0, 1 << 20, kStreamSector);
  OpenCard open(card.path());
  CSpaceBitmap candidates(card.sectors());
  const uint32_t gap = kStreamSector + 400;  // a unit's first sector
  ASSERT_TRUE(candidates.BitOff(gap, 1));
  const auto fragments = walk(candidates);
  ASSERT_EQ(fragments.size(), 2u);
  EXPECT_EQ(fragments[0].startSector, kStreamSector);
  EXPECT_EQ(fragments[0].length, 400u * 512);
  // The rest starts again at the very next sector: 401 * 512 is 64 bytes into a packet, so a whole
  // one follows 128 bytes later.
  EXPECT_EQ(fragments[1].startSector, gap + 1);
}

TEST_F(ScanTest, UnreadableSectorInsideAStreamEndsTheFragmentAtTheUnitBefore) {
  CardImage card(20000);
  card.put(stream(), 0, 1 << 20, kStreamSector);
  const uint64_t bad = kStreamSector + 401;
  OpenCard open(card.path(), {{bad, bad, ERROR_INVALID_DATA}});
  const auto fragments = walk(CSpaceBitmap(card.sectors()));
  ASSERT_EQ(fragments.size(), 2u);
  // Sector 401 is the second of its unit, so the readable sector 400 is given up with it and
  // belongs to neither fragment.
  EXPECT_EQ(fragments[0].length, 400u * 512);
  EXPECT_EQ(fragments[1].startSector, bad + 1);
}

// An unreadable sector is stepped over, but a drive that is not ready must stop the scan, and its
// code has to reach the caller unchanged.
TEST_F(ScanTest, CardThatGoesAwayEndsTheScanWithItsCode) {
  CardImage card(20000);
  card.put(stream(), 0, 1 << 20, kStreamSector);
  OpenCard open(card.path(), {{kStreamSector + 300, kStreamSector + 300, ERROR_NOT_READY}});
  CSalCmdAvc scanner(512);
  const CSpaceBitmap candidates(card.sectors());
  try {
    scanner.scan(&candidates);
    FAIL() << "the scan went on";
  } catch (const QzIOException& error) {
    EXPECT_EQ(error.getErrorCode(), ERROR_NOT_READY);
  }
}

TEST_F(ScanTest, LastUnitCutShortByTheBitmapCountsOnlyTheBytesRead) {
  CardImage card(20000);
  card.put(stream(), 0, 1 << 20, kStreamSector);
  OpenCard open(card.path());
  // The bitmap ends 402 sectors into the stream: 100 whole units and half of another. The second
  // case has half a unit in all, which is still enough for a start.
  const auto fragments = walk(CSpaceBitmap(kStreamSector + 402));
  ASSERT_EQ(fragments.size(), 1u);
  EXPECT_EQ(fragments[0].length, 402u * 512);
  const auto alone = walk(CSpaceBitmap(kStreamSector + 2));
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].length, 1024u);
}

// Video packets with counters 0, 1, 2, ...; the fourth skips a value.
TEST_F(ScanTest, UnitWhoseCounterSkipsIsNoStart) {
  Bytes bytes;
  for (int i = 0; i < 64; ++i) {
    const uint8_t cc = static_cast<uint8_t>(i == 3 ? 5 : i);
    const auto packet = testsupport::makePacket({.ats = 1000u + 2256u * i, .pid = testsupport::kPidVideo, .cc = cc},
                                                Bytes(184, 0x11));
    bytes.insert(bytes.end(), packet.begin(), packet.end());
  }
  CardImage card(4000);
  card.putBytes(bytes, kStreamSector);
  OpenCard open(card.path());
  const auto fragments = walk(CSpaceBitmap(card.sectors()));
  ASSERT_FALSE(fragments.empty());
  // The unit at sector 0 meets the skip at packet 3. Sector 1 has packet 3 as its first whole one,
  // counter 5, followed by counter 4. Sector 2 has packet 6, at byte 1152, and counts on from
  // there without a gap.
  EXPECT_EQ(fragments[0].startSector, kStreamSector + 2) << "the start search moved on sector by sector";
  EXPECT_EQ(fragments[0].leadLength, 128u);
}

TEST_F(ScanTest, PiecesFoundInTheOrderBAC) {
  const uint64_t size = streamSize();
  // Both cuts are multiples of 2048 bytes, so the pieces begin on whole sectors at either size. In
  // both cases b lies first on the card, before a and c.
  const uint64_t cut1 = 1000 * 512 * 4, cut2 = 2200 * 512 * 4;
  for (const uint32_t sectorSize : {512u, 2048u}) {
    SCOPED_TRACE(sectorSize);
    const uint64_t scale = 512 / 512 * (2048 / sectorSize);
    CardImage card(40000 * scale / 4 + 20000, sectorSize);
    const uint64_t a = 9000 / (sectorSize / 512), b = 100, c = 20000 / (sectorSize / 512);
    card.put(stream(), 0, cut1, a);
    card.put(stream(), cut1, cut2 - cut1, b);
    card.put(stream(), cut2, size - cut2, c);
    OpenCard open(card.path(), {}, sectorSize);
    EXPECT_EQ(scanChains(CSpaceBitmap(card.sectors()), sectorSize),
              (std::vector<std::vector<uint32_t>>{{static_cast<uint32_t>(a), static_cast<uint32_t>(b),
                                                    static_cast<uint32_t>(c)}}));
  }
}

// The default fixture's stamps pass 2^30 1024 packets in: a piece boundary just there.
TEST_F(ScanTest, JunctionAcrossTheStampWrapIsJoined) {
  // This is 96 whole units: the first piece ends with the last stamp before the wrap, and the
  // second begins with small stamps and lies earlier on the card.
  const uint64_t wrapOffset = 1024 * 192;
  ASSERT_EQ(wrapOffset % 2048, 0u);
  CardImage card(40000);
  card.put(stream(), 0, wrapOffset, 30000);
  card.put(stream(), wrapOffset, streamSize() - wrapOffset, 100);
  OpenCard open(card.path());
  EXPECT_EQ(scanChains(CSpaceBitmap(card.sectors())), (std::vector<std::vector<uint32_t>>{{30000, 100}}));
}

TEST_F(ScanTest, DeletedFileAllocatedAcrossTheEndOfTheCardIsFoundTailBeforeHead) {
  REQUIRE_TOOL("mkfs.fat");
  REQUIRE_TOOL("mcopy");
  REQUIRE_TOOL("istat");
  Fat32Card card(48);
  testsupport::TempDir files;
  const auto write = [&](const std::string& name, uint64_t bytes) {
    testsupport::runOrFail("head -c " + std::to_string(bytes) + " /dev/zero > " + testsupport::shellQuote(files.file(name)));
    card.copyIn(files.file(name), name);
  };
  // A.DAT and B.DAT keep the two holes apart, and FILL.DAT takes the remaining space, so that the
  // movie has to go into the holes.
  write("A.DAT", 1 << 20);
  write("HOLE1.DAT", 5 << 20);
  write("B.DAT", 1 << 20);
  write("HOLE2.DAT", 2 << 20);
  card.fill("FILL.DAT");
  // Has to be looked up while HOLE2.DAT still exists.
  const uint32_t secondHole = card.clusterOf(card.sectorRuns("HOLE2.DAT").front().first);
  card.remove("HOLE1.DAT");
  card.remove("HOLE2.DAT");
  card.setNextFreeCluster(secondHole - 1);  // the search for free clusters begins after it
  card.copyIn(stream(), "MOVIE.MTS");
  const auto runs = card.sectorRuns("MOVIE.MTS");
  ASSERT_EQ(runs.size(), 2u);
  ASSERT_EQ(runs[0].count, 4096u) << "the head fills the second hole";
  ASSERT_GT(runs[0].first, runs[1].first) << "the head lies behind the tail";
  card.remove("MOVIE.MTS");
  OpenCard open(card.path());
  EXPECT_EQ(scanChains(CSpaceBitmap(card.sectors())),
            (std::vector<std::vector<uint32_t>>{{static_cast<uint32_t>(runs[0].first), static_cast<uint32_t>(runs[1].first)}}));
}

TEST_F(ScanTest, CancelledScanKeepsWhatItFiledAndRunsNoPass) {
  CardImage card(20000);
  card.put(stream(), 0, 1 << 20, kStreamSector);
  OpenCard open(card.path());
  CSalCmdAvc scanner(512);
  // Set before scan, so the walk stops before it files anything, yet progress still ends at 100.
  scanner.setCancel(1);
  const CSpaceBitmap candidates(card.sectors());
  scanner.scan(&candidates);
  EXPECT_TRUE(scanner.fragments().empty());
  EXPECT_EQ(scanner.getProgress(), 100u);
}

TEST_F(ScanTest, BitmapWithoutCandidatesEndsAtOnce) {
  CardImage card(4000);
  OpenCard open(card.path());
  CSpaceBitmap candidates(card.sectors());
  ASSERT_TRUE(candidates.BitOff(0, 4000));
  EXPECT_TRUE(scanChains(candidates).empty());
}

TEST_F(ScanTest, SectorSizeThatDoesNotDivideAUnitGivesNoSalvage) {
  // 0 cannot be divided by, 4096 is larger than the 2048-byte unit, and 1536 leaves 512 bytes of
  // it over.
  for (const uint32_t bytesPerSector : {0u, 4096u, 1536u}) {
    CSalCmdAvc scanner(bytesPerSector);
    const CSpaceBitmap candidates(100);
    try {
      scanner.scan(&candidates);
      ADD_FAILURE() << bytesPerSector << " scanned";
    } catch (const QzIOException& error) {
      EXPECT_EQ(error.getErrorCode(), ERROR_INVALID_PARAMETER);
    }
  }
}

TEST(ScanProgress, PercentOfALargeCardIsWorkedOutIn64Bits) {
  ScanProgress progress;
  progress.start(0xFFFFFFFF);  // the walk counts for 100 of 110 parts
  // Nearly the whole walk gives 100 / 110, which is 90.9 and cut to 90; half of it gives 45.4.
  // Multiplied by 100, these positions no longer fit in 32 bits.
  progress.at(0xFFFFFFF0);
  EXPECT_EQ(progress.percent(), 90u);
  progress.at(0x80000000);
  EXPECT_EQ(progress.percent(), 45u);
  progress.finish();
  EXPECT_EQ(progress.percent(), 100u);
}
