// The engine's analysis on a worker thread while another thread asks for its progress, its list and
// its table, and cancels it, as the controller does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/ZarnCriticalSection.h"
#include "fatrescue/FATTableInfo.h"
#include "fatrescue/StdFATRescue.h"
#include "tests/fatrescue/CardChecks.h"
#include "tests/fatrescue/CardTree.h"
#include "tests/fatrescue/EngineRun.h"

using namespace fattest;

namespace {

// Large enough that the data-area scan takes a while, sparse so that it costs no disk.
const FormatOptions kLargeCard{.imageBytes = 2048ull << 20, .fatBits = 32, .sectorsPerCluster = 8};

class EngineThreads : public CardTest<> {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    if (IsSkipped()) return;
    m_card = std::make_unique<FatImage>(m_dir.file("card.img"), kLargeCard);
    fillCardTree(*m_card);
  }

  std::unique_ptr<FatImage> m_card;
};

// What the other thread sees: progress, list and table, read the way the controller reads them.
uint32_t pollOnce(StdFATRescue& engine) {
  const uint32_t progress = engine.getRescueProgress();
  recordsOf(engine);
  if (const auto table = engine.getSkipFATTableInfo()) {
    EXPECT_GE(table->getFATNumberOfIndex(), 2u);
  }
  engine.getRescueLevel();
  engine.getAvailableLastCluster();
  return progress;
}

}  // namespace

TEST_F(EngineThreads, ProgressRisesFrom10And100MeansEnded) {
  const OpenedCard card(m_card->path());
  StdFATRescue& engine = *card.engine();
  EXPECT_EQ(engine.getRescueProgress(), 0u);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    engine.analyzeRescueLevel();
    done = true;
  });
  std::vector<uint32_t> seen;
  while (!done) {
    seen.push_back(pollOnce(engine));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_TRUE(seen[i] == 0 || (seen[i] >= 10 && seen[i] <= 100)) << seen[i];
    if (i) {
      EXPECT_GE(seen[i], seen[i - 1]);
    }
  }
  EXPECT_EQ(engine.getRescueProgress(), 100u);
  EXPECT_EQ(engine.getRescueLevel(), RESCUE_LEVEL_FAT_VALID_ENTRIES);
}

// Cancel returns early and keeps what was listed: level 0 before the tree is walked, the level found
// with fewer records after that.
TEST_F(EngineThreads, CancelReturnsEarly) {
  const size_t listedWhenWhole = runEngine(m_card->path()).records.size();
  const OpenedCard card(m_card->path());
  StdFATRescue& engine = *card.engine();
  std::atomic<bool> done{false};
  E_RESCUE_LEVEL level = RESCUE_LEVEL_NONE;
  std::thread worker([&] {
    level = engine.analyzeRescueLevel();
    done = true;
  });
  while (!done && pollOnce(engine) < 10) std::this_thread::yield();
  const bool cancelledInTime = !done;
  engine.setCancel(1);
  worker.join();
  if (!cancelledInTime) GTEST_SKIP() << "the analysis ended before the cancel";
  EXPECT_EQ(engine.getCancel(), 1);
  EXPECT_TRUE(level == RESCUE_LEVEL_NONE || recordsOf(engine).size() < listedWhenWhole) << level;
}
