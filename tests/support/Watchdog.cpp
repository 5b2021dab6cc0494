/*
 * Runs the call on a second thread while the caller waits for its end or the limit. The thread is
 * joined either way, so release must really free the call, or the join never returns.
 */
#include "tests/support/Watchdog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace testsupport {

double secondsUnderWatchdog(std::chrono::seconds limit, const std::function<void()>& call,
                            const std::function<void()>& release) {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  const auto start = std::chrono::steady_clock::now();
  std::thread runner([&] {
    call();
    const std::lock_guard<std::mutex> guard(mutex);
    done = true;
    ended.notify_all();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    if (!ended.wait_for(lock, limit, [&] { return done; })) {
      ADD_FAILURE() << "the call was still running after " << limit.count() << " s";
      // The runner takes this mutex once the call returns, which may be while release is still
      // running.
      lock.unlock();
      release();
    }
  }
  runner.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void releaseFifo(const std::string& path) {
  // Non-blocking, so that with no reader waiting the open fails at once. The writer stays open
  // until the rename is done, covering opens that arrive in between.
  const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
  const std::string file = path + ".file";
  std::fclose(std::fopen(file.c_str(), "w"));
  std::rename(file.c_str(), path.c_str());
  if (writer >= 0) close(writer);
}

}  // namespace testsupport
