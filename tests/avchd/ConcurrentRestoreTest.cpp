/*
 * Restores one recording in a second thread while the calling thread is still inside the listing
 * of all three. The callback for the first record starts the restore, so the two overlap without
 * any timing assumptions. Afterwards the saved bytes, the progress and the state of the records
 * are checked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "avchd/CSpaceBitmap.h"
#include "avchd/SalCmdAvc.h"
#include "tests/avchd/AvchdTestCards.h"
#include "tests/support/Command.h"

using namespace avchdtest;

// A stream saved while the listing still copies the other streams into the work archive: each
// write keeps its own counters, and the chain map is shared under its lock.
TEST(ConcurrentRestore, StreamIsRestoredWhileTheListingArchivesTheOthers) {
  if (!testsupport::toolAvailable("ffmpeg")) GTEST_SKIP() << "skipped: ffmpeg is not installed";
  const std::string& first = fixtureStream(firstRecording());
  const std::string& second = fixtureStream(secondRecording());
  const std::string& third = fixtureStream(untimedRecording());
  // The streams start far enough apart not to overlap: the first has 15000 sectors, 7,680,000
  // bytes, before the second begins.
  CardImage card(60000);
  card.put(first, 0, fileBytes(first).size(), 1000);
  card.put(second, 0, fileBytes(second).size(), 16000);
  card.put(third, 0, fileBytes(third).size(), 32000);
  OpenCard open(card.path());
  testsupport::TempDir work;
  CSalCmdAvc scanner(512);
  const CSpaceBitmap candidates(card.sectors());
  scanner.scan(&candidates);
  scanner.setArchiveFolder((work.path().string() + "/").c_str());

  const std::string saved = work.file("saved.MTS");
  std::thread restore;
  std::atomic<bool> restored{false};
  std::atomic<unsigned long> highest{0};
  std::vector<std::shared_ptr<ARCHIVE_FILE_INFO>> records;
  ASSERT_TRUE(scanner.buildArchiveList(
      [&](std::shared_ptr<ARCHIVE_FILE_INFO> record) {
        // True for the first record only, so one thread is started. It uses the locals of the test
        // by reference and has to be joined before they go away.
        if (records.empty()) {
          restore = std::thread([&] {
            scanner.restoreChain(1000, saved.c_str(), fileBytes(first).size(), 0);
            restored = true;
          });
        }
        records.push_back(std::move(record));
      },
      nullptr, nullptr));
  while (!restored) highest = std::max<unsigned long>(highest, scanner.getRestoreProgress());
  restore.join();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(fileBytes(saved), fileBytes(first));
  // Restoring alone ends at 90, and no value sampled on the way may be higher.
  EXPECT_EQ(scanner.getRestoreProgress(), 90u);
  EXPECT_LE(highest, 90u);
  // Looked at after the listing has returned, when each record must point to its copy in the work
  // archive, the restored stream included.
  for (const auto& record : records) EXPECT_EQ(record->restoreType, RESTORE_FROM_ARCHIVE_FILE);
}
