#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "avchd/DatabaseCreate.h"
#include "tests/avchd/ByteView.h"
#include "tests/avchd/SourcePackets.h"
#include "tests/support/TempDir.h"

using namespace avchdtest;

namespace {

// Holds the rebuild at its twentieth file until the other thread lets it go on, so that the cancel
// lands halfway however the threads are scheduled.
class HeldElement : public DatabaseElement {
 public:
  int analyze(const std::string& path, ClipEntry* clip) override {
    if (++m_calls == 20) {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_held = true;
      m_changed.notify_all();
      m_changed.wait(lock, [this] { return m_released; });
    }
    return DatabaseElement::analyze(path, clip);
  }
  bool held() {
    const std::lock_guard<std::mutex> guard(m_mutex);
    return m_held;
  }
  void release() {
    const std::lock_guard<std::mutex> guard(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }

 private:
  int m_calls = 0;  // the worker's own
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;
  bool m_released = false;
};

// The rebuild runs on a worker while another thread polls its progress and cancels it, as the GUI
// does through the facade.
TEST(DatabaseRebuildOnAWorker, IsPolledAndCancelledFromAnotherThread) {
  testsupport::TempDir dir;
  std::vector<std::string> paths;
  const Bytes clip = syntheticClip(ClipSpec{.pictures = 60});
  for (int i = 0; i < 200; ++i) {
    paths.push_back(dir.file(std::to_string(i) + ".MTS"));
    saveBytes(paths.back(), clip);
  }
  const auto element = std::make_shared<HeldElement>();
  DatabaseCreate builder(element);
  std::thread worker([&] { builder.create(paths, dir.file("tree")); });
  unsigned long analysis = 0, done = 0, build = 0;
  while (!element->held()) builder.getProgress(analysis, done, build);
  builder.getProgress(analysis, done, build);
  EXPECT_EQ(done, 19u);
  builder.setCancel(1);
  element->release();
  worker.join();
  builder.getProgress(analysis, done, build);
  EXPECT_LT(done, paths.size());
  EXPECT_FALSE(std::filesystem::exists(dir.file("tree")));
}

}  // namespace
