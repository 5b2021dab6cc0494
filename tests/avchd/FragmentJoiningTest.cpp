#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "avchd/CSpaceBitmap.h"
#include "avchd/FollowTests.h"
#include "avchd/FragmentJoiner.h"
#include "avchd/FragmentScan.h"
#include "avchd/ScanProgress.h"
#include "common/QzSectorStream.h"
#include "tests/avchd/AvchdTestCards.h"

using namespace avchdtest;

namespace {

constexpr int64_t kRecorded = 1700000000;

// A run of video packets: stamps from firstAts in steps of 2256, counters and decode times going on.
struct PacketRun {
  uint32_t sector;
  uint32_t firstAts;
  int packets;
  int firstCc;
  uint32_t firstTs;
  int64_t mdpm = kRecorded;
};

std::unique_ptr<AVC_FRAGMENT> fragmentOf(const PacketRun& run) {
  auto f = std::make_unique<AVC_FRAGMENT>();
  f->startSector = run.sector;
  f->length = 2048;
  f->firstAts = run.firstAts;
  f->lastAts = run.firstAts + 2256 * (run.packets - 1);
  f->firstCc[0] = static_cast<int8_t>(run.firstCc % 16);
  f->lastCc[0] = static_cast<int8_t>((run.firstCc + run.packets - 1) % 16);
  f->firstTs.set(0, run.firstTs);
  f->lastTs.set(0, run.firstTs + 3003 * (run.packets / 10));
  f->mdpmFirst = f->mdpmLast = run.mdpm;
  return f;
}

// The run that goes on right after the given one, stamps and counters continuing.
PacketRun after(const PacketRun& run, uint32_t sector, int packets, uint32_t atsGap = 0) {
  return {sector, run.firstAts + 2256 * run.packets + atsGap, packets, run.firstCc + run.packets,
          run.firstTs + 3003 * (run.packets / 10 + 1), run.mdpm};
}

class Joining : public testing::TestWithParam<JoinerKind> {
 protected:
  FragmentList list;
  std::unique_ptr<FragmentJoiner> joiner = makeFragmentJoiner(GetParam(), list, 512);

  void insert(const PacketRun& run) { joiner->insertFragment(fragmentOf(run)); }
  void joinAll() {
    EXPECT_TRUE(joiner->joinChains1());
    EXPECT_TRUE(joiner->joinChains2());
    EXPECT_TRUE(joiner->joinChains3());
  }
};

}  // namespace

TEST_P(Joining, FragmentsOfOneRecordingFoundOutOfOrderFormOneChain) {
  const PacketRun a{100, 5000, 40, 0, 90000};
  const PacketRun b = after(a, 10, 40);
  const PacketRun c = after(b, 300, 40);
  insert(b);
  insert(a);
  insert(c);
  EXPECT_EQ(chainsOf(list), (std::vector<std::vector<uint32_t>>{{10, 300}, {100}}));
  joinAll();
  EXPECT_EQ(chainsOf(list), (std::vector<std::vector<uint32_t>>{{100, 10, 300}}));
}

TEST_P(Joining, FragmentThatFollowsNothingIsAChainOfItsOwn) {
  const PacketRun a{100, 5000, 40, 0, 90000};
  insert(a);
  insert({200, 900000, 40, 3, 500000});
  joinAll();
  EXPECT_EQ(chainsOf(list), (std::vector<std::vector<uint32_t>>{{100}, {200}}));
}

// Filing asks for recording times; the passes link on decode times and counters without them.
TEST_P(Joining, WithoutRecordingTimesOnlyThePassesLink) {
  PacketRun a{100, 5000, 40, 0, 90000, 0};
  const PacketRun b = after(a, 200, 40);
  insert(a);
  insert(b);
  EXPECT_EQ(chainsOf(list).size(), 2u);
  joinAll();
  EXPECT_EQ(chainsOf(list), (std::vector<std::vector<uint32_t>>{{100, 200}}));
}

TEST_P(Joining, FragmentInsertedInsideAChainEndsItsFirstPart) {
  const PacketRun a{100, 5000, 40, 0, 90000};
  const PacketRun b = after(a, 200, 40);
  insert(a);
  insert(b);
  // Another fragment that also follows a, but that b cannot follow.
  PacketRun other = after(a, 300, 40);
  other.firstTs += 1;
  other.firstCc = b.firstCc;
  insert(other);
  EXPECT_EQ(chainsOf(list), (std::vector<std::vector<uint32_t>>{{100, 300}, {200}}));
}

// A two-fragment chain that only the lenient pass can place behind its predecessor stays whole:
// its end flag is decided from its last fragment, not from its first.
TEST_P(Joining, ChainPlacedBehindItsPredecessorKeepsAllItsFragments) {
  const PacketRun p{100, 5000, 40, 0, 90000};
  const PacketRun q{200, 700000000, 40, 9, 7000000};
  const PacketRun c1 = after(p, 300, 40, 2256 * 50);  // fifty null packets lost between them
  const PacketRun c2 = after(c1, 310, 40);
  insert(p);
  insert(q);
  insert(c1);
  insert(c2);
  ASSERT_EQ(chainsOf(list), (std::vector<std::vector<uint32_t>>{{100}, {200}, {300, 310}}));
  joinAll();
  EXPECT_EQ(chainsOf(list), (std::vector<std::vector<uint32_t>>{{100, 300, 310}, {200}}));
}

TEST_P(Joining, ChainPutBackAtItsPlaceJoinsNeighboursTheTestsNowAllow) {
  // b follows a at level 2 only (no recording times), and insertion, which asks level 1, left them apart.
  PacketRun a{100, 5000, 40, 0, 90000, 0};
  insert(a);
  insert(after(a, 200, 40));
  FragmentList chain;
  AVC_FRAGMENT* next = list.takeChain(list.last(), chain);
  EXPECT_EQ(next, nullptr);
  list.putChainBack(list.last(), chain);
  EXPECT_EQ(chainsOf(list), (std::vector<std::vector<uint32_t>>{{100, 200}}));
}

INSTANTIATE_TEST_SUITE_P(Joiners, Joining, testing::Values(JoinerKind::Literal, JoinerKind::Indexed),
                         [](const auto& kind) { return kind.param == JoinerKind::Literal ? "Literal" : "Indexed"; });

// Three recordings cut into pieces of random sizes, strewn over a card in random order with gaps:
// the indexed joiner must leave exactly the list the literal one leaves.
class JoinerComparison : public testing::TestWithParam<unsigned> {
 protected:
  static void SetUpTestSuite() {
    for (const auto& options : {firstRecording(), secondRecording(), untimedRecording()}) fixtureStream(options);
  }
};

TEST_P(JoinerComparison, IndexedJoinerLeavesTheLiteralList) {
  std::mt19937 random(GetParam());
  struct Piece {
    const std::string* stream;
    uint64_t offset;
    uint64_t length;
  };
  std::vector<Piece> pieces;
  for (const auto& options : {firstRecording(), secondRecording(), untimedRecording()}) {
    const std::string& stream = fixtureStream(options);
    const uint64_t size = fileBytes(stream).size();
    for (uint64_t offset = 0; offset < size;) {
      const uint64_t length = std::min<uint64_t>(size - offset, 512 * std::uniform_int_distribution<uint64_t>(32, 2048)(random));
      pieces.push_back({&stream, offset, length});
      offset += length;
    }
  }
  std::shuffle(pieces.begin(), pieces.end(), random);
  CardImage card(80000);
  uint64_t sector = 64;
  for (const Piece& piece : pieces) {
    card.put(*piece.stream, piece.offset, piece.length, sector);
    sector += piece.length / 512 + std::uniform_int_distribution<uint64_t>(0, 40)(random);
  }
  ASSERT_LT(sector, card.sectors());
  OpenCard open(card.path());
  const CSpaceBitmap candidates(card.sectors());

  std::vector<std::vector<FragmentView>> results;
  for (const JoinerKind kind : {JoinerKind::Literal, JoinerKind::Indexed}) {
    FragmentList list;
    const auto joiner = makeFragmentJoiner(kind, list, 512);
    std::atomic<int> cancel{0};
    ScanProgress progress;
    FragmentScan walk(candidates, *QzSectorStream::GetInstance(), 512, cancel, progress);
    for (uint64_t s = 0;;) {
      auto fragment = walk.findFragmentStart(s);
      if (!fragment) break;
      s = walk.extendFragment(*fragment, s + 4) + 4;
      joiner->insertFragment(std::move(fragment));
    }
    EXPECT_TRUE(joiner->joinChains1());
    EXPECT_TRUE(joiner->joinChains2());
    EXPECT_TRUE(joiner->joinChains3());
    results.push_back(viewOf(list));
  }
  EXPECT_GT(results[0].size(), pieces.size() / 2);
  EXPECT_EQ(results[0], results[1]);
}

INSTANTIATE_TEST_SUITE_P(Seeds, JoinerComparison, testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

// Many small recordings whose stamps, counters and decode times often coincide, some with gaps of
// lost null packets and some without recording times, filed in random order.
class SyntheticJoinerComparison : public testing::TestWithParam<unsigned> {};

TEST_P(SyntheticJoinerComparison, IndexedJoinerLeavesTheLiteralList) {
  std::mt19937 random(GetParam());
  const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  std::vector<PacketRun> runs;
  uint32_t sector = 0;
  for (int stream = 0; stream < 12; ++stream) {
    PacketRun run{0, static_cast<uint32_t>(pick(0, 3)) * 100000u, pick(5, 40), pick(0, 15),
                  static_cast<uint32_t>(pick(0, 2)) * 90000u, pick(0, 2) == 0 ? 0 : kRecorded + pick(0, 3)};
    for (int piece = pick(3, 25); piece > 0; --piece) {
      run.sector = sector += 8;
      runs.push_back(run);
      run = after(run, 0, pick(5, 40), pick(0, 5) == 0 ? 2256u * pick(1, 100) : 0u);
    }
  }
  std::shuffle(runs.begin(), runs.end(), random);
  std::vector<std::vector<FragmentView>> results;
  for (const JoinerKind kind : {JoinerKind::Literal, JoinerKind::Indexed}) {
    FragmentList list;
    const auto joiner = makeFragmentJoiner(kind, list, 512);
    for (const PacketRun& run : runs) joiner->insertFragment(fragmentOf(run));
    EXPECT_TRUE(joiner->joinChains1());
    EXPECT_TRUE(joiner->joinChains2());
    EXPECT_TRUE(joiner->joinChains3());
    results.push_back(viewOf(list));
  }
  EXPECT_EQ(results[0], results[1]);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SyntheticJoinerComparison, testing::Range(1u, 41u));
