// The record of what the first read of each card sector found: the runs read, the carving hits
// among them and the sectors the stream salvage need not read again; and a carving scan that takes
// its hits from the record and reads only what the record lacks.
#include <gtest/gtest.h>

#include <string>

#include "avchd/CSpaceBitmap.h"
#include "controller/CardScanRecord.h"
#include "controller/SectorRunSet.h"
#include "tests/controller/CarvingFixtures.h"
#include "tests/support/RecordText.h"
#include "tests/support/avchd/TsPackets.h"

namespace carvingtest {
namespace {

constexpr uint8_t kA = 1 << 1, kB = 1 << 2;

TEST(SectorRunSet, RunsMergeWhereTheyMeetAndTheGapsBetweenThemAreMissing) {
  SectorRunSet set;
  set.add(100, 50);  // 100-149
  set.add(150, 10);  // touches: 100-159
  set.add(300, 20);  // 300-319
  set.add(10, 5);    // before the others: 10-14
  set.add(0, 0);
  EXPECT_EQ(set.spans(), (std::vector<SectorSpan>{{10, 15}, {100, 160}, {300, 320}}));
  EXPECT_EQ(set.missing(0, 400), (std::vector<SectorSpan>{{0, 10}, {15, 100}, {160, 300}, {320, 400}}));
  EXPECT_EQ(set.missing(100, 60), std::vector<SectorSpan>{});
  EXPECT_EQ(set.missing(155, 10), (std::vector<SectorSpan>{{160, 165}}));
  EXPECT_EQ(set.missing(160, 140), (std::vector<SectorSpan>{{160, 300}}));
  set.add(12, 290);  // over the first two and into the third: one run
  EXPECT_EQ(set.spans(), (std::vector<SectorSpan>{{10, 320}}));
}

// The card's bytes from the sector on, as a scan read them.
const unsigned char* at(const ProbeCard& card, uint64_t sector) { return card.bytes.data() + sector * kSectorSize; }

class RecordedCarving : public testing::Test {
 protected:
  RecordedCarving() : card(std::make_shared<ProbeCard>(1000)) {
    layProbeFile(card->bytes, {.sector = 10, .acceptedBy = kA | kB});
    layProbeFile(card->bytes, {.sector = 300, .acceptedBy = kB});
    layProbeFile(card->bytes, {.sector = 700, .acceptedBy = kA});
  }

  // The records of a run of the engine, reading every sector itself.
  std::vector<std::string> carvedReadingItself() {
    CarvingSetup setup(card, {"a_probe", "b_probe"});
    setup.engine().run();
    return testsupport::recordTexts(setup.results());
  }

  std::shared_ptr<ProbeCard> card;
};

TEST_F(RecordedCarving, HitsOfSectorsReadBeforeComeFromTheRecordAndOnlyTheRestIsRead) {
  const auto expected = carvedReadingItself();
  CarvingSetup setup(card, {"a_probe", "b_probe"});
  const auto record = setup.engine().newScanRecord();
  // An earlier scan read sectors 0 to 499, in runs of its own, not in order.
  record->sectorsRead(200, 300, kSectorSize, at(*card, 200));
  record->sectorsRead(0, 200, kSectorSize, at(*card, 0));
  setup.engine().setScanRecord(record);
  card->clearReads();
  setup.engine().run();

  EXPECT_EQ(testsupport::recordTexts(setup.results()), expected);
  ASSERT_EQ(setup.probe(0).calls().size(), 2u);
  EXPECT_EQ(setup.probe(0).calls()[0].startLBA, 10u);
  EXPECT_EQ(setup.probe(1).calls().at(0).startLBA, 300u);
  // The scan reads from sector 500 on; the sizing of each hit reads its own sectors.
  for (const ReadCall& read : card->reads()) {
    const bool sizing = read.firstSector == 10 || read.firstSector == 300 || read.firstSector == 700;
    if (!sizing) {
      EXPECT_GE(read.firstSector, 500u) << "sector " << read.firstSector << " read again";
    }
  }
}

TEST_F(RecordedCarving, ARecordMadeForOtherPlugInsIsNotUsed) {
  const auto expected = carvedReadingItself();
  CarvingSetup setup(card, {"b_probe", "a_probe"});
  const auto record = setup.engine().newScanRecord();
  record->sectorsRead(0, 1000, kSectorSize, at(*card, 0));
  setup.engine().loadPlugins(PluginFolder({"a_probe", "b_probe"}).path());
  setup.engine().setScanRecord(record);
  card->clearReads();
  setup.engine().run();
  EXPECT_EQ(testsupport::recordTexts(setup.results()), expected);
  ASSERT_FALSE(card->reads().empty());
  EXPECT_EQ(card->reads().front().firstSector, 0u) << "the scan did not read the card";
}

TEST_F(RecordedCarving, ARecordServesOneRunOnly) {
  CarvingSetup setup(card, {"a_probe", "b_probe"});
  const auto record = setup.engine().newScanRecord();
  record->sectorsRead(0, 1000, kSectorSize, at(*card, 0));
  setup.engine().setScanRecord(record);
  setup.engine().run();
  card->clearReads();
  setup.engine().run();
  ASSERT_FALSE(card->reads().empty());
  EXPECT_EQ(card->reads().front().firstSector, 0u) << "the second run took the first one's record";
}

TEST_F(RecordedCarving, FreeClustersReadBeforeAreNotReadAgain) {
  constexpr uint64_t kDataStart = 64;
  constexpr uint32_t kSpc = 8;
  auto table = makeTable(110, kDataStart, kSpc);
  table->SetFATSkipTable(20, 1);
  const auto scanOnce = [&](bool recorded) {
    CarvingSetup setup(card, {"a_probe", "b_probe"});
    setup.engine().setFATTableInfo(std::make_shared<FATTableInfo>(*table));
    if (recorded) {
      // The analysis read every cluster up to 60, flagged or not.
      const auto record = setup.engine().newScanRecord();
      record->sectorsRead(kDataStart, 59 * kSpc, kSectorSize, at(*card, kDataStart));
      setup.engine().setScanRecord(record);
    }
    card->clearReads();
    setup.engine().run();
    uint64_t belowCluster61 = 0;
    for (const ReadCall& read : card->reads())
      if (read.firstSector < table->convertClusterToLBA(61) && read.firstSector != 10 && read.firstSector != 300)
        ++belowCluster61;
    return std::make_pair(testsupport::recordTexts(setup.results()), belowCluster61);
  };
  const auto [itself, readItself] = scanOnce(false);
  const auto [recorded, readRecorded] = scanOnce(true);
  EXPECT_EQ(recorded, itself);
  EXPECT_GT(readItself, 0u);
  EXPECT_EQ(readRecorded, 0u);
}

// A record of 512-byte sectors over a card whose sector 13 holds a packet where a fragment may begin.
TEST(CardScanRecord, SectorsReadWithoutAPacketInTheirUnitLeaveTheSalvageCandidates) {
  auto card = std::make_shared<ProbeCard>(60);
  const auto packet = testsupport::makePacket({.ats = 1000, .pid = testsupport::kPidVideo}, Bytes(184, 0x11));
  std::copy(packet.begin(), packet.end(), card->bytes.begin() + 13 * kSectorSize);
  CardScanRecord record({}, 60, kSectorSize);
  record.sectorsRead(0, 48, kSectorSize, at(*card, 0));
  record.sectorsRead(0, 24, 2048, at(*card, 0));  // another sector size: passed over

  const auto kept = [](const CSpaceBitmap& bitmap) {
    std::string bits;
    for (uint32_t s = 0; s < bitmap.bitCount(); ++s) bits += bitmap.test(s) ? '1' : '0';
    return bits;
  };
  CSpaceBitmap candidates(60);
  record.withdrawPacketFreeSectors(candidates, kSectorSize);
  // Unit 1 (sectors 12 to 23) holds the packet; sectors 48 on were not read.
  EXPECT_EQ(kept(candidates),
            std::string(12, '0') + std::string(12, '1') + std::string(24, '0') + std::string(12, '1'));
  CSpaceBitmap otherSize(60);
  record.withdrawPacketFreeSectors(otherSize, 2048);
  EXPECT_EQ(kept(otherSize), std::string(60, '1'));
}

TEST(CardScanRecord, ASectorReadTwiceIsOneHit) {
  auto card = std::make_shared<ProbeCard>(100);
  layProbeFile(card->bytes, {.sector = 40, .acceptedBy = kA});
  CarvingSetup setup(card, {"a_probe"});
  const auto record = setup.engine().newScanRecord();
  record->sectorsRead(50, 10, kSectorSize, at(*card, 50));
  record->sectorsRead(0, 100, kSectorSize, at(*card, 0));
  record->sectorsRead(30, 20, kSectorSize, at(*card, 30));
  std::vector<CarvingHit> hits;
  record->appendHits(0, 100, hits);
  EXPECT_EQ(hits, (std::vector<CarvingHit>{{0, 40}}));
  hits.clear();
  record->appendHits(41, 59, hits);
  EXPECT_TRUE(hits.empty());
  EXPECT_TRUE(record->unreadParts(0, 100).empty());
}

}  // namespace
}  // namespace carvingtest
