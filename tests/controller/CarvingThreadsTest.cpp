// The carving worker beside the thread that polls it: the found files, progress and the check's
// flag read while the worker appends, and a cancel from the polling thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/controller/CarvingFixtures.h"

namespace carvingtest {
namespace {

// Files start 16 sectors apart and the largest has 1149 bytes, 3 sectors, so none reaches the
// next.
constexpr int kFiles = 150;

TEST(CarvingThreads, ThePollingThreadSeesWholeRecordsInAListThatOnlyGrows) {
  auto card = std::make_shared<ProbeCard>(kFiles * 16 + 64);
  for (int i = 0; i < kFiles; ++i)
    layProbeFile(card->bytes,
                 {.sector = 32 + 16 * static_cast<uint64_t>(i), .fileSize = 1000 + static_cast<uint64_t>(i)});
  CarvingSetup setup(card, {"a_probe"});
  FileFormatRescue& engine = setup.engine();

  std::thread worker([&engine] { engine.run(); });
  ArchiveFileVector seen;
  int lastProgress = 0;
  bool done = false;
  while (!done) {
    // Taken before the list is fetched, so the pass that sees 100 still checks the list once more.
    done = engine.getProgress() == 100;
    const int progress = engine.getProgress();
    EXPECT_GE(progress, lastProgress);
    lastProgress = progress;
    // The value does not matter here; the call only reads the flag while the worker may be
    // changing it.
    engine.getFatCheckPending();
    const auto now = engine.getArchiveFileVector();
    ASSERT_GE(now->size(), seen.size());
    for (size_t i = 0; i < now->size(); ++i) {
      const ARCHIVE_FILE_INFO& record = *(*now)[i];
      ASSERT_TRUE(record.isReady());
      EXPECT_EQ(record.fileSize, 1000 + i);
      EXPECT_STREQ(record.fileName, ".PRA");
      if (i < seen.size()) {
        // Compares the list's elements, not the fields behind them: a record once seen must stay
        // the same object at the same index.
        EXPECT_EQ((*now)[i], seen[i]);
      }
    }
    seen = *now;
  }
  worker.join();
  EXPECT_EQ(engine.getArchiveFileVector()->size(), static_cast<size_t>(kFiles));
}

TEST(CarvingThreads, ACancelFromThePollingThreadEndsTheScan) {
  auto card = std::make_shared<ProbeCard>(40000);
  layProbeFile(card->bytes, {.sector = 20});
  // Slows each read by 2 ms, so that the scan is still under way when the cancel comes.
  card->beforeRead = [](const ReadCall&) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
  CarvingSetup setup(card, {"a_probe"});
  FileFormatRescue& engine = setup.engine();

  std::thread worker([&engine] { engine.run(); });
  while (engine.getProgress() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // As the controller cancels: the flag, then every plug-in.
  engine.setCancel(1);
  // The flag alone is not enough for this test: the probe's own cancel flag is checked below.
  engine.cancelPlugins();
  worker.join();
  // Progress under 50 shows that the scan stopped early and did not just finish. The file at
  // sector 20 was read by then, yet the list must be empty.
  EXPECT_LT(engine.getProgress(), 50);
  EXPECT_TRUE(engine.getArchiveFileVector()->empty());
  EXPECT_TRUE(setup.probe(0).cancelFlag());
}

}  // namespace
}  // namespace carvingtest
