// The exFAT file passes over a FAT, a bitmap and entry sets made by hand: which pass takes a set,
// with which cluster list and kind, and how the retries relax the tests.
#include <gtest/gtest.h>

#include <map>

#include "common/QzSectorStream.h"
#include "fatrescue/exfat/ExFATRescueFile.h"
#include "tests/fatrescue/exfat/EntrySetBuilder.h"
#include "tests/support/ScopedDrive.h"

using exfattest::fileSet;
using exfattest::FileSetSpec;

namespace {

// The mark that ends a chain in an exFAT FAT.
constexpr uint32_t kEnd = 0xFFFFFFFF;

// Keeps the parts of a small card as plain data: FAT entries, allocation bitmap, and live and
// deleted entry sets. A test fills them in with the helpers, and run then hands them to a new file
// pass. Nothing ties the parts together, so a test can make the FAT and the bitmap disagree.
class FilePass : public testing::Test {
 protected:
  void SetUp() override {
    QzSectorStream::ReleaseInstance();
    m_card = std::make_unique<testsupport::ScopedDrive>(testsupport::memoryDrive('X', std::vector<uint8_t>(64 * 1024)));
    stream().OpenDrive('X');
    setSectorsPerCluster(8);  // 4 KiB clusters
    m_entries.assign(64, 0);
    // The first two entries belong to no cluster; cluster numbers start at 2.
    m_entries[0] = 0xFFFFFFF8;
    m_entries[1] = kEnd;
    // Eight bytes give 64 bits. Bit 0 stands for cluster 2, so the last cluster, 63, is bit 61.
    m_bitmap->setBitmap(std::vector<uint8_t>(8, 0));
    m_bitmap->setLastCluster(63);
  }
  // Runs before the members are destroyed, so the stream is gone before its drive is.
  void TearDown() override { QzSectorStream::ReleaseInstance(); }

  static QzSectorStream& stream() { return *QzSectorStream::GetInstance(); }
  static void setSectorsPerCluster(uint32_t sectors) { stream().setNumberOfSectorsPerCluster(sectors); }

  // Links each cluster to the next and ends the last: {10, 11, 20} sets entry 10 to 11, entry 11
  // to 20 and entry 20 to the end mark. The bitmap isn't touched; that takes allocate.
  void chain(std::initializer_list<uint32_t> clusters) {
    const std::vector<uint32_t> list(clusters);
    for (size_t i = 0; i < list.size(); ++i) m_entries[list[i]] = i + 1 < list.size() ? list[i + 1] : kEnd;
  }
  // Cluster 10 is bit 8, so it sets the lowest bit of byte 1. Bits from earlier calls stay set.
  // The first cluster must be at least 2, or the subtraction wraps.
  void allocate(uint32_t first, uint32_t count) {
    auto bits = m_bitmap->getBitmap();
    for (uint32_t c = first; c < first + count; ++c) bits[(c - 2) / 8] |= static_cast<uint8_t>(1 << ((c - 2) % 8));
    m_bitmap->setBitmap(bits);
  }
  void live(const FileSetSpec& spec) { add(m_inUse, spec); }
  // Taken by value, because the flag is changed before the set is built.
  void deleted(FileSetSpec spec) {
    spec.deleted = true;
    add(m_deleted, spec);
  }
  static void add(const std::shared_ptr<EntrySetVector>& sets, const FileSetSpec& spec) {
    auto set = std::make_shared<DirectoryEntryDataControlEx>();
    set->setData(fileSet(spec));
    sets->push_back(set);
  }
  // Takes finished bytes, for a set that was spoiled after it was built.
  void putSet(const std::shared_ptr<EntrySetVector>& sets, std::vector<uint8_t> bytes) {
    auto set = std::make_shared<DirectoryEntryDataControlEx>();
    set->setData(std::move(bytes));
    sets->push_back(set);
  }

  // Writes the entries out as a FAT holds them, 32 bits each with the low byte first. The result
  // is a snapshot: later changes to m_entries need another call.
  std::shared_ptr<FATData> fat() const {
    std::vector<uint8_t> bytes;
    for (uint32_t e : m_entries)
      for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(e >> shift));
    auto data = std::make_shared<FATData>();
    data->load(bytes.data(), bytes.size(), FAT_TYPE_EXFAT);
    return data;
  }

  // Runs the passes of a level; answers the records.
  ArchiveFileVector run(E_RESCUE_LEVEL level, bool withBitmap = true, std::shared_ptr<FATData> fatCopy = nullptr) {
    // A test can pass its own FAT instead, such as one that was never loaded.
    if (!fatCopy) fatCopy = fat();
    auto copies = std::make_shared<FATDataVector>(1, fatCopy);
    // The table, the record list and the task are new in each run, while the sets and the bitmap
    // carry over. A test can thus run several levels on the same card.
    m_table = std::make_shared<FATTableInfo>(copies, 1000, stream().getNumberOfSectorsPerCluster(0), 512);
    m_table->SetFATSkipTable(ClusterList{2, 3, 4}, 1);  // bitmap, up-case table, root
    m_files = std::make_shared<ArchiveFileVector>();
    m_task = std::make_shared<CExFATRescueFile>(fatCopy);
    // Follows the FAT's size, so a test that enlarges m_entries moves the last cluster too: 64
    // entries give 63.
    m_task->setLastCluster(static_cast<uint32_t>(m_entries.size() - 1));
    if (m_cancel) m_task->setCancel(1);
    m_task->run(level, m_files, withBitmap ? m_bitmap : nullptr, m_inUse, m_deleted, m_table);
    return *m_files;
  }

  std::vector<uint32_t> m_entries;
  std::shared_ptr<AllocationBitmapData> m_bitmap = std::make_shared<AllocationBitmapData>();
  std::shared_ptr<EntrySetVector> m_inUse = std::make_shared<EntrySetVector>();
  std::shared_ptr<EntrySetVector> m_deleted = std::make_shared<EntrySetVector>();
  std::shared_ptr<FATTableInfo> m_table;
  std::shared_ptr<ArchiveFileVector> m_files;
  std::shared_ptr<CExFATRescueFile> m_task;
  bool m_cancel = false;
  std::unique_ptr<testsupport::ScopedDrive> m_card;
};

ClusterList clustersOf(const ARCHIVE_FILE_INFO& record) { return *record.clusterList; }

}  // namespace

// The live file needs three clusters, and its chain jumps from 11 to 20, so consecutive clusters
// would give a wrong list. The deleted one has free FAT entries: its 5000 bytes are taken as two
// clusters in a row from 30.
TEST_F(FilePass, Level12TakesLiveFilesByChainAndBitmapThenDeletedOnes) {
  chain({10, 11, 20});
  allocate(10, 2);
  allocate(20, 1);
  live({.name = u"FRAG.MOV",
        .firstCluster = 10,
        .dataLength = 3 * 4096 - 5,
        .validDataLength = 3 * 4096 - 5,
        .noFatChain = false});
  deleted({.name = u"OLD.JPG", .firstCluster = 30, .dataLength = 5000, .validDataLength = 5000});
  const auto files = run(RESCUE_LEVEL_EXFAT_FULL);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_STREQ(files[0]->fileName, "FRAG.MOV");
  EXPECT_STREQ(files[0]->longFileName, "FRAG.MOV");
  EXPECT_EQ(files[0]->rescueKind, RESCUE_KIND_EXFAT_FAT_BITMAP);
  EXPECT_EQ(clustersOf(*files[0]), (ClusterList{10, 11, 20}));
  EXPECT_EQ(files[0]->restoreType, RESTORE_FROM_CLUSTER);
  EXPECT_EQ(files[0]->startPosition, 10u);
  EXPECT_FALSE(files[0]->isReady());
  EXPECT_EQ(files[1]->rescueKind, RESCUE_KIND_EXFAT_FAT);
  EXPECT_EQ(clustersOf(*files[1]), (ClusterList{30, 31}));
  // only the live file's clusters are the carving's to skip
  EXPECT_TRUE(m_table->isSkipAnalyzeCluster(20));
  EXPECT_FALSE(m_table->isSkipAnalyzeCluster(30));
}

// The set is given as bytes, so a case can hold one whose checksum is wrong; the text only labels
// a failure.
struct RepairCase {
  const char* what;
  std::vector<uint8_t> set;
};

class FilePassRepair : public FilePass, public testing::WithParamInterface<RepairCase> {};

// Both cases expect 5000 bytes, which take two clusters of 4096, hence the two allocated from 10.
TEST_P(FilePassRepair, Level12RetriesABadSetLenientlyAsKind101) {
  SCOPED_TRACE(GetParam().what);
  allocate(10, 2);
  putSet(m_inUse, GetParam().set);
  const auto files = run(RESCUE_LEVEL_EXFAT_FULL);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]->rescueKind, RESCUE_KIND_EXFAT_FAT_BITMAP);
  EXPECT_EQ(files[0]->fileSize, 5000u);
  // a retry's clusters are not the engine's table's
  EXPECT_FALSE(m_table->isSkipAnalyzeCluster(10));
}

namespace {

std::vector<uint8_t> withWrongChecksum() {
  auto set = fileSet({});
  // Byte 2 is the low byte of the stored checksum. Flipping all its bits changes it whatever it
  // was, and the rest of the set stays intact.
  set[2] ^= 0xFF;
  return set;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Sets, FilePassRepair,
                         testing::Values(RepairCase{"wrong checksum", withWrongChecksum()},
                                         RepairCase{"valid length below size",
                                                    fileSet({.dataLength = 5000, .validDataLength = 100})}));

// 8000 bytes need clusters 10 and 11, but only 10 is allocated. The file is still listed in full,
// while cluster 10 isn't marked for carving to skip, as with the other retries.
TEST_F(FilePass, Level12KeepsALiveFileWithAClusterClearInTheBitmap) {
  allocate(10, 1);
  live({.firstCluster = 10, .dataLength = 8000, .validDataLength = 8000});
  const auto files = run(RESCUE_LEVEL_EXFAT_FULL);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]->rescueKind, RESCUE_KIND_EXFAT_FAT_BITMAP);
  EXPECT_EQ(clustersOf(*files[0]), (ClusterList{10, 11}));
  EXPECT_FALSE(m_table->isSkipAnalyzeCluster(10));
}

// The first file claims 20000 bytes, five clusters, but its chain ends after two, so the size is
// cut to 8192. The second chain runs from 20 to 21 and into a free entry; its 9000 bytes are then
// taken as three consecutive clusters with the size kept.
TEST_F(FilePass, Level8FitsTheSizeOfAShortChainAndFallsBackWhenTheChainBreaks) {
  chain({10, 11});
  m_entries[20] = 21;  // runs into the free entry of cluster 21
  live({.name = u"SHORT.MOV", .firstCluster = 10, .dataLength = 20000, .validDataLength = 20000, .noFatChain = false});
  live({.name = u"BROKEN.MOV", .firstCluster = 20, .dataLength = 9000, .validDataLength = 9000, .noFatChain = false});
  const auto files = run(RESCUE_LEVEL_EXFAT_ENTRIES_FAT, false);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_STREQ(files[0]->fileName, "SHORT.MOV");
  EXPECT_EQ(files[0]->fileSize, 2u * 4096);
  EXPECT_EQ(clustersOf(*files[0]), (ClusterList{10, 11}));
  EXPECT_EQ(files[0]->rescueKind, RESCUE_KIND_EXFAT_FAT);
  EXPECT_EQ(files[1]->fileSize, 9000u);
  EXPECT_EQ(clustersOf(*files[1]), (ClusterList{20, 21, 22}));
}

// The first file's 8192 bytes take 10 and 11, so the second finds its only cluster taken and is
// dropped.
TEST_F(FilePass, AClusterGoesToTheFirstSetThatClaimsIt) {
  live({.name = u"FIRST.JPG", .firstCluster = 10, .dataLength = 8192, .validDataLength = 8192});
  live({.name = u"SECOND.JPG", .firstCluster = 11, .dataLength = 4096, .validDataLength = 4096});
  const auto files = run(RESCUE_LEVEL_EXFAT_ENTRIES);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_STREQ(files[0]->fileName, "FIRST.JPG");
}

// The chain leads to 40, yet the expected list is 10 and 11: at this level a deleted set's chain
// isn't followed, even when the set asks for one.
TEST_F(FilePass, Level7TakesDeletedChainedSetsAsConsecutiveClusters) {
  chain({10, 40});
  deleted({.name = u"GONE.MOV", .firstCluster = 10, .dataLength = 8000, .validDataLength = 8000, .noFatChain = false});
  const auto files = run(RESCUE_LEVEL_EXFAT_ENTRIES, false);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]->rescueKind, RESCUE_KIND_EXFAT_CONTIGUOUS);
  EXPECT_EQ(clustersOf(*files[0]), (ClusterList{10, 11}));
}

// Cluster 40 is allocated but has a free FAT entry, so no chain covers it and it comes last, on
// its own.
TEST_F(FilePass, Level10ListsBitmapChainsThenOtherChainsThenSingleClusters) {
  chain({10, 11});  // allocated in the bitmap
  chain({20, 21});  // not
  chain({30});      // claimed by a listed file
  allocate(10, 2);
  allocate(40, 1);
  m_table = nullptr;
  const auto files = run(RESCUE_LEVEL_EXFAT_FAT_BITMAP);
  std::vector<std::pair<uint32_t, E_RESCUE_KIND>> got;
  // Only the first cluster and the kind are kept; comparing them as one list checks the order of
  // the groups too.
  for (const auto& f : files) got.emplace_back(f->clusterList->front(), f->rescueKind.load());
  const std::vector<std::pair<uint32_t, E_RESCUE_KIND>> expected{{10, RESCUE_KIND_EXFAT_ORPHAN_BITMAP},
                                                                 {20, RESCUE_KIND_EXFAT_ORPHAN},
                                                                 {30, RESCUE_KIND_EXFAT_ORPHAN},
                                                                 {40, RESCUE_KIND_EXFAT_BITMAP_CLUSTER}};
  EXPECT_EQ(got, expected);
  // No entry set names these clusters, so a record has just the extension. Its size is whole
  // clusters: 8192 for two, 4096 for one.
  for (const auto& f : files) EXPECT_STREQ(f->fileName, ".DAT");
  EXPECT_EQ(files[0]->fileSize, 8192u);
  EXPECT_EQ(files[3]->fileSize, 4096u);
}

// The live file holds 10 and 11, and the chain from 12 runs into 11. Listing it would give cluster
// 11 to two files.
TEST_F(FilePass, AnOrphanChainTouchingAListedFileIsNotListed) {
  chain({10, 11});
  chain({12, 11});  // a second head into the live file's chain: 11 has two predecessors
  live({.firstCluster = 10, .dataLength = 8192, .validDataLength = 8192, .noFatChain = false});
  const auto files = run(RESCUE_LEVEL_EXFAT_ENTRIES_FAT, false);
  ASSERT_EQ(files.size(), 1u);
}

// Clusters 2 to 4 are allocated too, but run puts them in the skip table. 50 and 51 are neighbours
// and still give two records, as nothing shows that they belong together.
TEST_F(FilePass, Level9ListsEveryAllocatedClusterNothingElseHolds) {
  allocate(2, 3);  // the system's own
  allocate(50, 2);
  const auto files = run(RESCUE_LEVEL_EXFAT_BITMAP);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(clustersOf(*files[0]), ClusterList{50});
  EXPECT_EQ(files[1]->rescueKind, RESCUE_KIND_EXFAT_BITMAP_CLUSTER);
}

// 40000 clusters of 131072 bytes make 5242880000, above the 32-bit limit of 4294967296; a size cut
// to 32 bits would come out as 947912704.
TEST_F(FilePass, AnOrphanChainOfLargeClustersHasA64BitSize) {
  setSectorsPerCluster(256);  // 128 KiB
  m_entries.assign(40010, 0);
  m_entries[0] = 0xFFFFFFF8;
  m_entries[1] = kEnd;
  // Starts at 5, past the three system clusters, and ends at 40004, within the enlarged FAT.
  for (uint32_t c = 5; c < 5 + 40000; ++c) m_entries[c] = c + 1 < 5 + 40000 ? c + 1 : kEnd;
  const auto files = run(RESCUE_LEVEL_EXFAT_FAT, false);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]->fileSize, 5242880000u);
  EXPECT_EQ(files[0]->rescueKind, RESCUE_KIND_EXFAT_ORPHAN);
}

// Both the live set and the bitmap would give records with a loaded FAT. The levels include the
// bitmap one, so the empty result holds even where clusters come from the bitmap.
TEST_F(FilePass, AFATThatCouldNotBeReadListsNothing) {
  live({});
  allocate(10, 2);
  for (E_RESCUE_LEVEL level : {RESCUE_LEVEL_EXFAT_ENTRIES, RESCUE_LEVEL_EXFAT_FULL, RESCUE_LEVEL_EXFAT_BITMAP})
    EXPECT_TRUE(run(level, true, std::make_shared<FATData>()).empty()) << level;
}

// The set and its allocated clusters would be listed otherwise, so the empty result comes from the
// cancel alone.
TEST_F(FilePass, ACancelledRunListsNothing) {
  live({});
  allocate(10, 2);
  m_cancel = true;
  EXPECT_TRUE(run(RESCUE_LEVEL_EXFAT_FULL).empty());
}

// Sizes and positions are chosen to mislead 32-bit arithmetic. 2^60 + 1 bytes need 2^48 + 1
// clusters, which cut to 32 bits is 1. Cluster 60 plus 0xFFFFFFFF wraps to 59, which looks like a
// place on the card. Cluster 1000000 is simply past the last one, 63.
TEST_F(FilePass, AbsurdSetsAreDroppedWithoutBuildingHugeLists) {
  m_entries[10] = 11;  // a cycle
  m_entries[11] = 10;
  live({.name = u"HUGE.JPG", .firstCluster = 20, .dataLength = 1ull << 60 | 1, .validDataLength = 1ull << 60 | 1});
  live({.name = u"FAR.JPG", .firstCluster = 1000000, .dataLength = 4096, .validDataLength = 4096});
  live({.name = u"LONG.JPG",
        .firstCluster = 60,
        .dataLength = 0xFFFFFFFFull * 4096,
        .validDataLength = 0xFFFFFFFFull * 4096});
  // Following the links would go round between 10 and 11 without meeting an end mark.
  live({.name = u"CYCLE.MOV", .firstCluster = 10, .dataLength = 8192, .validDataLength = 8192, .noFatChain = false});
  const auto files = run(RESCUE_LEVEL_EXFAT_FULL, false);
  // only the cycle's file, taken as consecutive clusters by its retry
  ASSERT_EQ(files.size(), 1u);
  EXPECT_STREQ(files[0]->fileName, "CYCLE.MOV");
  EXPECT_EQ(clustersOf(*files[0]), (ClusterList{10, 11}));
}

TEST_F(FilePass, ClusterListsStayInsideTheCard) {
  // This run loads the FAT before entry 10 is changed, so the task is made again below from a new
  // snapshot.
  run(RESCUE_LEVEL_NONE);
  m_entries[10] = 70;
  m_task = std::make_shared<CExFATRescueFile>(fat());
  m_task->setLastCluster(63);
  ClusterList list;
  // The list keeps the part that was reached, so a caller has to look at the result and not just
  // at the list.
  EXPECT_FALSE(m_task->buildClusterList(list, 10, 0, 1, 0));  // a link past the last cluster
  EXPECT_EQ(list, ClusterList{10});
  // Three clusters from 62 would need 64, one past the end, while three from 61 end exactly on 63.
  // Cluster 1 is refused because the first real one is 2.
  EXPECT_FALSE(m_task->buildClusterList(list, 62, 3 * 4096, 0, 0));
  EXPECT_TRUE(m_task->buildClusterList(list, 61, 3 * 4096, 0, 1));
  EXPECT_EQ(list, (ClusterList{61, 62, 63}));
  EXPECT_FALSE(m_task->buildClusterList(list, 1, 4096, 0, 0));
  // 4097 bytes spill into a second cluster, while 4096 fill exactly one, so a count of two is then
  // too many.
  EXPECT_TRUE(m_task->isClusterCountMatching(2, 4097));
  EXPECT_FALSE(m_task->isClusterCountMatching(2, 4096));
}

// Each character takes three bytes in UTF-8. An 87th would need 261 bytes, so the cut comes at 258
// and one byte stays unused, instead of leaving part of a character.
TEST_F(FilePass, NamesAreCutAtACharacterToFitTheRecord) {
  live({.name = std::u16string(100, u'写') + u".JPG", .firstCluster = 10, .dataLength = 100, .validDataLength = 100});
  const auto files = run(RESCUE_LEVEL_EXFAT_ENTRIES);
  ASSERT_EQ(files.size(), 1u);
  // 86 three-byte characters fill 258 of the 259 bytes before the terminating NUL.
  std::string expected;
  for (int i = 0; i < 86; ++i) expected += "写";
  EXPECT_EQ(std::string(files[0]->longFileName), expected);
  // The extension is lost from the long name but kept here. The short name counts bytes: two
  // characters are 6, "~1" makes 8, and the extension follows, as in an 8.3 name.
  EXPECT_STREQ(files[0]->fileName, "写写~1.JPG");
}
