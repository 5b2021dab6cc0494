// Cancel from another thread while a work-archive copy runs on a worker, as the controller does
// with a large save: the copy stops between two steps, keeps what it wrote and raises nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "tests/fatrescue/writer/WriterHarness.h"
#include "tests/support/ImageFile.h"

namespace writertest {
namespace {

constexpr uint64_t kArchivedBytes = 64ull << 20;
constexpr uint64_t kStepBytes = 0x10000;

class CancelDuringCopy : public WriterTest<> {};

TEST_F(CancelDuringCopy, LeavesAShorterOutputAndNoError) {
  testsupport::createImage(m_work.file("FAT0001.BIN"), kArchivedBytes);
  ARCHIVE_FILE_INFO& record = add(RESTORE_FROM_ARCHIVE_FILE);
  std::snprintf(record.archiveFileName, sizeof record.archiveFileName, "FAT0001.BIN");
  record.fileSize = kArchivedBytes;

  std::string path = output();
  std::atomic<bool> done{false};
  Raised raised;
  std::thread worker([&] {
    raised = restore(0, path);
    done = true;
  });
  while (!done && m_control.getRestoreProgress() == 0) std::this_thread::yield();
  m_control.setCancel(1);
  worker.join();

  EXPECT_EQ(raised.code, 0u);
  const uint64_t written = std::filesystem::file_size(path);
  EXPECT_LT(written, kArchivedBytes);
  EXPECT_EQ(written % kStepBytes, 0u) << "a step was cut";
  EXPECT_LT(m_control.getRestoreProgress(), 99u);
  EXPECT_EQ(m_control.getCancel(), 1);
}

}  // namespace
}  // namespace writertest
