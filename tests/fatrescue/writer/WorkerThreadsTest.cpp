// The writer on a worker while another thread polls its progress and cancels, as the controller does
// with a large save.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/fatrescue/writer/StreamCard.h"
#include "tests/fatrescue/writer/WriterHarness.h"
#include "tests/support/ImageFile.h"

namespace writertest {
namespace {

constexpr uint64_t kArchivedBytes = 64ull << 20;

class CancelDuringCopy : public WriterTest<> {};

// The copy stops between two steps, raises nothing, answers that it was cancelled, and leaves no part
// of the file, under its name or beside it.
TEST_F(CancelDuringCopy, LeavesNoFileAndNoError) {
  testsupport::createImage(m_work.file("FAT0001.BIN"), kArchivedBytes);
  ARCHIVE_FILE_INFO& record = add(RESTORE_FROM_ARCHIVE_FILE);
  std::snprintf(record.archiveFileName, sizeof record.archiveFileName, "FAT0001.BIN");
  record.fileSize = kArchivedBytes;

  std::string path = output();
  std::atomic<bool> done{false};
  Raised raised;
  bool whole = true;
  std::thread worker([&] {
    raised = restore(0, path, 0, &whole);
    done = true;
  });
  while (!done && m_control.getRestoreProgress() == 0) std::this_thread::yield();
  m_control.setCancel(1);
  worker.join();

  EXPECT_EQ(raised.code, 0u);
  EXPECT_FALSE(whole);
  EXPECT_FALSE(std::filesystem::exists(path));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(m_work.path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"FAT0001.BIN"}) << "a part of the file was left";
  EXPECT_LT(m_control.getRestoreProgress(), 99u);
  EXPECT_EQ(m_control.getCancel(), 1);
}

class StreamProgressPolled : public StreamOnACard<testing::Test> {};

// While the AVCHD engine writes the stream, the progress comes from it; the engine is forgotten once
// the stream is written.
TEST_F(StreamProgressPolled, FromAnotherThreadWhileTheEngineWrites) {
  avchdtest::OpenCard card(m_card.path());
  listStreams();
  std::string path = output("stream.MTS");
  std::atomic<bool> done{false};
  Raised raised;
  std::thread worker([&] {
    raised = restore(0, path);
    done = true;
  });
  uint32_t highest = 0;
  while (!done) highest = std::max(highest, m_control.getRestoreProgress());
  worker.join();
  EXPECT_EQ(raised.code, 0u);
  EXPECT_LE(highest, 99u);
  EXPECT_EQ(m_control.getRestoreProgress(), 99u);
}

// One save of the stream after the other, polled throughout from another thread as the GUI polls a
// save on the worker: each save's progress rises from 0, and none answers the end of the save before
// it (a stale 90, or a 99 that would end the save loop before the file is written).
TEST_F(StreamProgressPolled, OfEachSaveRisesFromZero) {
  constexpr int kSaves = 40;  // the last save's end showed in some of them, never in all
  avchdtest::OpenCard card(m_card.path());
  listStreams();
  for (int save = 0; save < kSaves; ++save) {
    std::string path = output("stream" + std::to_string(save) + ".MTS");
    m_control.setRestoreProgress(0);
    std::atomic<bool> done{false};
    std::vector<uint32_t> polled;
    std::thread poller([&] {
      while (!done) polled.push_back(m_control.getRestoreProgress());
    });
    const Raised raised = restore(0, path);
    done = true;
    poller.join();
    ASSERT_EQ(raised.code, 0u);
    ASSERT_TRUE(std::is_sorted(polled.begin(), polled.end())) << "save " << save << " answered a value of the last one";
  }
}

}  // namespace
}  // namespace writertest
