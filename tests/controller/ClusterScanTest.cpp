// The carving of a card with a usable file system: free clusters read in runs, the cluster lists
// the plug-ins are offered, the trim of what they find, and the records and flags that follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>

#include "common/QzException.h"
#include "tests/controller/CarvingFixtures.h"

namespace carvingtest {
namespace {

constexpr uint8_t kA = 1 << 1, kJpg = 1 << 3;
constexpr uint64_t kDataStart = 64;

// The cluster count includes the two reserved entries, and the second number of a flagged range is
// the first cluster behind it.
struct Geometry {
  const char* name;
  uint32_t sectorsPerCluster;
  uint32_t clusters;
  std::vector<std::pair<uint32_t, uint32_t>> flagged;  // [first, end)
};

// GoogleTest finds this by its name and prints the case's name instead of the raw bytes of the
// struct.
inline void PrintTo(const Geometry& c, std::ostream* out) { *out << c.name; }

// Five sectors follow the last cluster, so the card does not end on a cluster boundary when a
// cluster has 8 sectors. The small case gives 64 + 198 * 8 + 5 = 1653 sectors.
uint64_t cardSectors(const Geometry& g) { return kDataStart + uint64_t{g.clusters - 2} * g.sectorsPerCluster + 5; }

class ClusterScanReads : public testing::TestWithParam<Geometry> {};

TEST_P(ClusterScanReads, ReadEveryFreeClusterOnceInRunsBelow1MiBAndNoFlaggedOne) {
  const Geometry& g = GetParam();
  auto card = std::make_shared<ProbeCard>(cardSectors(g));
  auto table = makeTable(g.clusters, kDataStart, g.sectorsPerCluster);
  for (const auto& [first, end] : g.flagged)
    for (uint32_t c = first; c < end; ++c) table->SetFATSkipTable(c, 1);
  CarvingSetup setup(card, {"a_probe"});
  setup.engine().setFATTableInfo(table);
  // Drops whatever setting up has read, so the log holds the run's reads alone.
  card->clearReads();
  setup.engine().run();

  // The last cluster scanned is the one that holds the sector spc before the last.
  const uint64_t last = card->bytes.size() / kSectorSize - 1;
  // In the small case the last sector is 1652, and 1644 lies in cluster 199, the table's last one.
  const uint32_t lastCluster = table->convertLBAToCluster(last - g.sectorsPerCluster);
  std::vector<int> readCount(g.clusters, 0);
  size_t reads = 0;
  for (const ReadCall& read : card->reads()) {
    EXPECT_LT(read.sectors * kSectorSize, 1u << 20);
    EXPECT_EQ((read.firstSector - kDataStart) % g.sectorsPerCluster, 0u);
    // Steps by whole clusters, which counts each cluster once because the read starts on a cluster
    // boundary, as just checked.
    for (uint64_t s = read.firstSector; s < read.firstSector + read.sectors; s += g.sectorsPerCluster)
      ++readCount[table->convertLBAToCluster(s)];
    ++reads;
  }
  size_t runs = 0;
  for (uint32_t c = 2; c < g.clusters; ++c) {
    const bool free = c <= lastCluster && !table->isSkipAnalyzeCluster(c);
    EXPECT_EQ(readCount[c], free ? 1 : 0) << "cluster " << c;
    // A run starts at cluster 2 or right behind a flagged cluster. The small case has four: 2 to
    // 9, 20 to 99, 101 to 149 and 152 to 199.
    if (free && (c == 2 || table->isSkipAnalyzeCluster(c - 1))) ++runs;
  }
  // The most whole clusters that stay below 1 MiB: 255 of 4 KiB, or 2047 of one sector. Each run
  // needs at least one read, and long runs are cut into pieces, so the long case with its two runs
  // may take 2 to 5 reads.
  const uint64_t pieceClusters = std::max<uint64_t>(1, ((1u << 20) - 1) / (g.sectorsPerCluster * kSectorSize));
  EXPECT_GE(reads, runs);
  EXPECT_LE(reads, runs + (uint64_t{g.clusters} / pieceClusters) + 1);
}

INSTANTIATE_TEST_SUITE_P(Geometries, ClusterScanReads,
                         testing::Values(Geometry{"Small", 8, 200, {{10, 20}, {100, 101}, {150, 152}}},
                                         Geometry{"LongRuns", 1, 6000, {{3000, 3001}}}),
                         CaseName());

// A card of 8-sector clusters from sector 64 on, with probe files laid into clusters.
class ClusterCarving : public testing::Test {
 protected:
  static constexpr uint32_t kSpc = 8;
  static constexpr uint32_t kClusters = 120;

  // Gives a card of 1008 sectors that ends exactly with cluster 119. Tests that need another
  // geometry replace both members before they lay files or run.
  ClusterCarving()
      : card(std::make_shared<ProbeCard>(kDataStart + (kClusters - 2) * kSpc)),
        table(makeTable(kClusters, kDataStart, kSpc)) {}

  // Goes by the table set at the time of the call, so a test that replaces the table must do so
  // first. With the default one, cluster 5 starts at sector 64 + 3 * 8 = 88.
  uint64_t sectorOf(uint32_t cluster, uint32_t sector = 0) const {
    return table->convertClusterToLBA(cluster) + sector;
  }

  // Leaves only the calls in which the plug-in was offered a cluster list; calls of other kinds
  // are logged beside them.
  std::vector<ProbeCall> chainCalls(ProbePlugin& probe) const {
    std::vector<ProbeCall> calls;
    for (const auto& call : probe.calls())
      if (call.chain) calls.push_back(call);
    return calls;
  }

  // Everything is set before the run starts. The setup is handed back alive because the tests go
  // on to ask its engine, plug-ins and archive file, and it cannot be copied. A limit of 0 makes
  // the records point to clusters instead of the archive.
  std::unique_ptr<CarvingSetup> run(const std::vector<std::string>& modules, uint32_t archiveLimit = 0x20000000,
                                    uint64_t firstOfferBytes = FileFormatRescue::kDefaultFirstOfferBytes) {
    auto setup = std::make_unique<CarvingSetup>(card, modules);
    setup->engine().setFATTableInfo(table);
    setup->engine().setArchiveFileInfo(archiveLimit, 1);
    setup->engine().setFirstOfferBytes(firstOfferBytes);
    setup->engine().run();
    return setup;
  }

  // The ranges are half open: {5, 8} and {10, 11} give 5, 6, 7 and 10.
  ClusterList clusters(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) const {
    ClusterList list;
    for (const auto& [first, end] : ranges)
      for (uint32_t c = first; c < end; ++c) list.push_back(c);
    return list;
  }

  std::shared_ptr<ProbeCard> card;
  std::shared_ptr<FATTableInfo> table;
};

TEST_F(ClusterCarving, OffersTheFreeClustersUpToTheNextHitAndKeepsWhatTheFileNeeds) {
  table->SetFATSkipTable(8, 1);
  table->SetFATSkipTable(9, 1);
  // The size is 16284 bytes, just under four clusters, so with 8 and 9 taken the file must end in
  // cluster 10. The second file lies further on and bounds the region of the first.
  layProbeFile(card->bytes, {.sector = sectorOf(5), .fileSize = 4 * kSpc * kSectorSize - 100});
  layProbeFile(card->bytes, {.sector = sectorOf(30)});
  auto setup = run({"a_probe"});

  const auto calls = chainCalls(setup->probe(0));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].startLBA, sectorOf(5));
  EXPECT_EQ(calls[0].clusters, clusters({{5, 8}, {10, 30}}));  // the next hit's cluster holds its region's end
  const auto records = setup->results();
  ASSERT_EQ(records.size(), 2u);
  const ARCHIVE_FILE_INFO& first = *records[0];
  EXPECT_EQ(*first.clusterList, clusters({{5, 8}, {10, 11}}));
  EXPECT_EQ(first.rescueKind, RESCUE_KIND_CARVED);
  EXPECT_EQ(first.restoreType, RESTORE_FROM_ARCHIVE_FILE);
  EXPECT_EQ(setup->archiveBytes(first), chainBytes(card->bytes, *table, *first.clusterList, 0, 0, first.fileSize));
  // The carved clusters are taken; the ones behind the file are not.
  for (uint32_t c : {5u, 6u, 7u, 10u}) EXPECT_TRUE(table->isSkipAnalyzeCluster(c)) << c;
  EXPECT_FALSE(table->isSkipAnalyzeCluster(11));
  // The answer is 1 for a list that holds a carved cluster and 0 for one that holds none, here the
  // free clusters right behind the file.
  EXPECT_EQ(setup->engine().isIncludeCarvedCluster({10}), 1);
  EXPECT_EQ(setup->engine().isIncludeCarvedCluster({11, 12}), 0);
}

TEST_F(ClusterCarving, AJpegPluginIsOfferedTheClustersUpToOneClusterBeforeTheCardsEnd) {
  layProbeFile(card->bytes, {.sector = sectorOf(5), .acceptedBy = kJpg});
  layProbeFile(card->bytes, {.sector = sectorOf(30), .acceptedBy = kA});
  auto setup = run({"a_probe", "c_jpg_probe"});
  const auto calls = chainCalls(setup->probe(1));
  ASSERT_EQ(calls.size(), 1u);
  const uint64_t last = card->bytes.size() / kSectorSize - 1;
  // The last sector is 1007, and 1007 - 1 - 8 = 998 lies in cluster 118, while the card's last
  // cluster is 119. The hit in cluster 30 does not end the offer, as it would for the other
  // plug-in.
  EXPECT_EQ(calls[0].clusters.back(), table->convertLBAToCluster(last - 1 - kSpc));
  EXPECT_EQ(calls[0].clusters.front(), 5u);
  // The file took cluster 5 only; the hit in cluster 30 is still free.
  EXPECT_EQ(chainCalls(setup->probe(0)).size(), 1u);
}

// A picture's region runs to the card's end; its plug-in is offered a stretch of it first, and the
// whole region only when the file it found there needs every cluster of the stretch.
TEST_F(ClusterCarving, APictureIsOfferedAStretchFirstAndTheWholeRegionOnlyWhenItNeedsTheStretch) {
  table->SetFATSkipTable(8, 1);
  layProbeFile(card->bytes, {.sector = sectorOf(5), .acceptedBy = kJpg, .fileSize = 3 * kSpc * kSectorSize});
  layProbeFile(card->bytes, {.sector = sectorOf(40), .acceptedBy = kJpg, .fileSize = 12 * kSpc * kSectorSize});
  // The first offer is ten clusters of 4 KiB. The size counts free clusters only, so the stretch
  // from 5 steps over the taken 8 and ends with 15.
  auto setup = run({"c_jpg_probe"}, 0x20000000, 10 * kSpc * kSectorSize);

  const auto calls = chainCalls(setup->probe(0));
  // The file of three clusters is settled by its first offer. The one of twelve uses up all ten of
  // its stretch, which may mean that it goes on, so it is offered again: three calls for two
  // files.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].clusters, clusters({{5, 8}, {9, 16}}));  // ten free clusters
  EXPECT_EQ(calls[1].clusters, clusters({{40, 50}}));
  EXPECT_EQ(calls[2].clusters.front(), 40u);                   // the whole region, for a file of twelve
  EXPECT_EQ(calls[2].clusters.back(), table->convertLBAToCluster(card->bytes.size() / kSectorSize - 2 - kSpc));
  const auto records = setup->results();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(*records[0]->clusterList, clusters({{5, 8}}));
  EXPECT_EQ(*records[1]->clusterList, clusters({{40, 52}}));
  EXPECT_EQ(setup->archiveBytes(*records[1]),
            chainBytes(card->bytes, *table, *records[1]->clusterList, 0, 0, records[1]->fileSize));
}

TEST_F(ClusterCarving, AHitInsideACarvedFileCountsOnlyWhenItStartsMidClusterBeforeAFreeOne) {
  // The first file, a JPEG one whose region is not cut at the next hit, covers clusters 5 to 9.
  layProbeFile(card->bytes, {.sector = sectorOf(5), .acceptedBy = kJpg, .fileSize = 4 * kSpc * kSectorSize + 600});
  layProbeFile(card->bytes, {.sector = sectorOf(7)});     // at a taken cluster's first sector: nothing
  layProbeFile(card->bytes, {.sector = sectorOf(9, 3)});  // inside the last taken cluster, 10 is free
  auto setup = run({"a_probe", "c_jpg_probe"});
  const auto records = setup->results();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(*records[0]->clusterList, clusters({{5, 10}}));
  const ARCHIVE_FILE_INFO& inside = *records[1];
  // The file starts 1536 bytes into cluster 9 and has 4096 bytes, so it runs on into cluster 10.
  // That is why its list begins with a cluster another record already holds.
  EXPECT_EQ(inside.clusterList->front(), 9u);
  EXPECT_EQ(inside.sectorOffset, 3u);
  EXPECT_EQ(setup->archiveBytes(inside), chainBytes(card->bytes, *table, *inside.clusterList, 3, 0, inside.fileSize));
}

TEST_F(ClusterCarving, AJpegOfAMillionBytesIn32KiBClustersKeeps31Clusters) {
  // Both are replaced before the file is laid, since its place is worked out from the table.
  card = std::make_shared<ProbeCard>(kDataStart + 48 * 64);
  table = makeTable(50, kDataStart, 64);
  layProbeFile(card->bytes, {.sector = sectorOf(3), .acceptedBy = kJpg, .fileSize = 1000000});
  auto setup = run({"c_jpg_probe"}, 0);
  const auto records = setup->results();
  ASSERT_EQ(records.size(), 1u);
  // 1000000 / 32768 is about 30.5, and the started cluster counts as a whole one.
  EXPECT_EQ(records[0]->clusterList->size(), 31u);
  EXPECT_EQ(records[0]->restoreType, RESTORE_FROM_CLUSTER);
  // For a record restored from clusters the start position is the first cluster's number, not a
  // place in an archive file.
  EXPECT_EQ(records[0]->startPosition, 3u);
}

struct ChainCase {
  const char* name;
  uint8_t flags;
  uint32_t sectorInCluster;
  uint64_t startOffset;
  uint32_t archiveLimit;
  E_RESCUE_KIND kind;
  E_RESTORE_TYPE restoreType;
};

inline void PrintTo(const ChainCase& c, std::ostream* out) { *out << c.name; }

// The base is already a test fixture, so the parameter comes in through the interface class;
// TestWithParam would bring a second testing::Test.
class ChainRecord : public ClusterCarving, public testing::WithParamInterface<ChainCase> {};

TEST_P(ChainRecord, TakesTheKindRestoreTypeAndPlaceOfTheFound) {
  const ChainCase& c = GetParam();
  layProbeFile(
      card->bytes,
      {.sector = sectorOf(12, c.sectorInCluster), .flags = c.flags, .fileSize = 9000, .startOffset = c.startOffset});
  auto setup = run({"a_probe"}, c.archiveLimit);
  const auto records = setup->results();
  ASSERT_EQ(records.size(), 1u);
  const ARCHIVE_FILE_INFO& record = *records[0];
  EXPECT_TRUE(record.isReady());
  EXPECT_STREQ(record.fileName, ".PRA");
  EXPECT_EQ(record.rescueKind, c.kind);
  EXPECT_EQ(record.restoreType, c.restoreType);
  EXPECT_EQ(record.sectorOffset, c.sectorInCluster);
  EXPECT_EQ(record.startOffset, c.startOffset);
  // 9000 bytes from the offsets on need three or four 4 KiB clusters.
  const uint64_t needed = (c.sectorInCluster * kSectorSize + c.startOffset + 9000 + 4095) / 4096;
  // Sector 5 and offset 200 give 2560 + 200 + 9000 = 11760 bytes, which is three clusters, 12 to
  // 14, the same as for 9000 bytes from the cluster's start.
  EXPECT_EQ(*record.clusterList, clusters({{12, static_cast<uint32_t>(12 + needed)}}));
  if (c.restoreType == RESTORE_FROM_ARCHIVE_FILE) {
    EXPECT_STREQ(record.archiveFileName, "FILE0001.BIN");
    EXPECT_EQ(setup->archiveBytes(record),
              chainBytes(card->bytes, *table, *record.clusterList, c.sectorInCluster, c.startOffset, 9000));
  } else {
    EXPECT_EQ(record.startPosition, 12u);
    // The archive file is there even when nothing goes into it, so the size is checked and not its
    // absence.
    EXPECT_EQ(std::filesystem::file_size(setup->archivePath()), 0u);
  }
  if (c.restoreType == RESTORE_SPECIAL_FILE_FORMAT) {
    EXPECT_EQ(record.pluginClusterRestore, 1u);
    // The record points to the plug-in instance that found the file, so it is of use only while
    // the engine keeps that plug-in loaded.
    EXPECT_EQ(record.restorePlugin, &setup->probe(0));
  }
}

// The answer without a sector size must lead to the same record as the archived case with the same
// offsets, and the one with limit 0 differs from it only in the restore type.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChainRecord,
    testing::Values(ChainCase{"Archived", 0, 0, 0, 0x20000000, RESCUE_KIND_CARVED, RESTORE_FROM_ARCHIVE_FILE},
                    ChainCase{"ArchivedFromInsideItsCluster", 0, 5, 200, 0x20000000, RESCUE_KIND_CARVED,
                              RESTORE_FROM_ARCHIVE_FILE},
                    ChainCase{"NoArchiveInOperatorMode", 0, 5, 200, 0, RESCUE_KIND_CARVED, RESTORE_FROM_CLUSTER},
                    ChainCase{"APluginAnswerWithoutSectorSize", kProbeNoSectorSize, 5, 200, 0x20000000,
                              RESCUE_KIND_CARVED, RESTORE_FROM_ARCHIVE_FILE},
                    ChainCase{"WrittenByThePlugin", kProbeRestoreByPlugin, 0, 0, 0x20000000, RESCUE_KIND_PLUGIN_RESTORE,
                              RESTORE_SPECIAL_FILE_FORMAT}),
    CaseName());

TEST_F(ClusterCarving, ADefectiveSectorIsReadAroundAndAGoneCardEndsTheRun) {
  card = std::make_shared<ProbeCard>(kDataStart + 4000);
  // With one sector to a cluster, sector and cluster boundaries agree, so one bad sector costs
  // exactly one cluster. The files sit on either side of it, in 300 and 302.
  table = makeTable(4002, kDataStart, 1);
  layProbeFile(card->bytes, {.sector = sectorOf(300), .fileSize = 400});
  layProbeFile(card->bytes, {.sector = sectorOf(302), .fileSize = 400});
  // Here 13 stands for a defect that the scan passes over, and 21 further down for a card that is
  // gone. The rule asks the table at each read, so the table must not be replaced while the rule
  // is set.
  card->failure = [this](uint64_t sector) { return sector == sectorOf(301) ? 13u : 0u; };
  auto setup = run({"a_probe"});
  const auto records = setup->results();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1]->clusterList->front(), 302u);
  // The failed piece came again in 64 KiB units, the unit with the bad sector sector by sector.
  size_t unitReads = 0, singleSectorReads = 0;
  for (const ReadCall& read : card->reads()) {
    unitReads += read.sectors == 128;
    singleSectorReads += read.sectors == 1;
  }
  // A piece of 2047 sectors holds 15 whole units of 128 and a rest of 127. Both checks are lower
  // bounds, since other reads may have the same sizes.
  EXPECT_GE(unitReads, 14u);
  EXPECT_GE(singleSectorReads, 128u);

  card->failure = [this](uint64_t sector) { return sector == sectorOf(2000) ? 21u : 0u; };
  // The same engine runs again over the same card, and the code of the failed read must arrive in
  // the exception.
  EXPECT_EQ(runFailure(setup->engine()).getErrorCode(), 21u);
}

TEST_F(ClusterCarving, APluginAnswerWithoutClustersLeavesNoTrace) {
  layProbeFile(card->bytes, {.sector = sectorOf(12), .flags = kProbeNoClusters});
  auto setup = run({"a_probe"});
  EXPECT_EQ(chainCalls(setup->probe(0)).size(), 1u);
  EXPECT_TRUE(setup->results().empty());
  // The cluster must stay free: flagging it without a record would hide its contents from later
  // steps that skip flagged clusters.
  EXPECT_FALSE(table->isSkipAnalyzeCluster(12));
  EXPECT_EQ(setup->engine().getProgress(), 100);
}

TEST_F(ClusterCarving, ATableWithoutSectorsPerClusterIsCarvedAsACardWithoutFileSystem) {
  // With 0 sectors per cluster no sector can be turned into a cluster number, so the file is laid
  // by its sector and its record has no cluster list.
  table = makeTable(kClusters, kDataStart, 0);
  layProbeFile(card->bytes, {.sector = 100});
  auto setup = run({"a_probe"});
  const auto records = setup->results();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->clusterList, nullptr);
  EXPECT_EQ(records[0]->restoreType, RESTORE_FROM_ARCHIVE_FILE);
}

TEST_F(ClusterCarving, ACancelBeforeTheScanEndsTheRunAlsoWhenEveryClusterIsTaken) {
  for (uint32_t c = 2; c < kClusters; ++c) table->SetFATSkipTable(c, 1);
  // Set up by hand because the constructor clears the cancel flag, and the shared helper leaves no
  // gap before the run in which to set it again.
  auto setup = std::make_unique<CarvingSetup>(card, std::vector<std::string>{"a_probe"});
  setup->engine().setFATTableInfo(table);
  setup->engine().setCancel(1);
  setup->engine().run();
  // With every cluster taken there is nothing to scan, yet the cancel must still take effect: no
  // archive file remains and the plug-in has been told.
  EXPECT_FALSE(std::filesystem::exists(setup->archivePath()));
  EXPECT_GE(setup->probe(0).cancels(), 1);
}

TEST_F(ClusterCarving, ACardTooSmallForOneWholeClusterIsNotScanned) {
  // The last sector is 2, and going back one cluster of 8 from there would fall below zero in
  // unsigned arithmetic. The run must read nothing and still report 100, or a thread polling for
  // the end would wait forever.
  card = std::make_shared<ProbeCard>(3);
  table = makeTable(100, 1, 8);
  auto setup = std::make_unique<CarvingSetup>(card, std::vector<std::string>{"a_probe"});
  setup->engine().setFATTableInfo(table);
  card->clearReads();
  setup->engine().run();
  EXPECT_TRUE(card->reads().empty());
  EXPECT_EQ(setup->engine().getProgress(), 100);
}

}  // namespace
}  // namespace carvingtest
