/*
 * Takes WorkerThread through its life: created suspended, resumed, waited for, abandoned, or
 * released before it ever ran. The worker function sets started, sleeps in short steps until the
 * test sets open, then sets finished, so the test decides how long it is running.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ErrorCodes.h"
#include "platform/WorkerThread.h"

using platform::WorkerThread;

namespace {

// Test and worker use the flags at the same time, hence the atomics. The worker holds a bare
// pointer, so the gate must outlive it.
struct Gate {
  std::atomic<bool> started{false};
  std::atomic<bool> open{false};
  std::atomic<bool> finished{false};
};

uint32_t waitAtGate(void* parameter) {
  auto* gate = static_cast<Gate*>(parameter);
  gate->started = true;
  while (!gate->open) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  gate->finished = true;
  return 0xFFFFFFFF;
}

}  // namespace

TEST(WorkerThread, RunsOnlyOnceResumedAndReportsItsExitCode) {
  Gate gate;
  auto worker = WorkerThread::createSuspended(waitAtGate, &gate);
  ASSERT_TRUE(worker);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(gate.started);
  EXPECT_EQ(worker->exitCode(), STILL_ACTIVE);
  // The answer is the suspend count before the call, as with ResumeThread on Windows.
  EXPECT_EQ(worker->resume(), 1u);
  EXPECT_FALSE(worker->waitFor(20));
  EXPECT_EQ(worker->exitCode(), STILL_ACTIVE);
  gate.open = true;
  EXPECT_TRUE(worker->waitFor(5000));
  EXPECT_EQ(worker->exitCode(), 0xFFFFFFFFu);
}

TEST(WorkerThread, AbandonedWorkerRunsOnToItsEnd) {
  auto gate = std::make_shared<Gate>();
  {
    auto worker = WorkerThread::createSuspended(waitAtGate, gate.get());
    worker->resume();
    EXPECT_FALSE(worker->waitFor(10));
    worker->abandon();
    EXPECT_EQ(WorkerThread::abandonedRunning(), 1u);
  }  // released while running
  // The gate is still shut, so this wait has to time out even though the WorkerThread object is
  // gone.
  EXPECT_FALSE(WorkerThread::waitForAbandoned(10));
  gate->open = true;
  EXPECT_TRUE(WorkerThread::waitForAbandoned(5000));
  EXPECT_TRUE(gate->finished);
  EXPECT_EQ(WorkerThread::abandonedRunning(), 0u);
}

TEST(WorkerThread, ReleasedBeforeResumeEndsQuietly) {
  Gate gate;
  WorkerThread::createSuspended(waitAtGate, &gate).reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(gate.started);
  EXPECT_EQ(WorkerThread::abandonedRunning(), 0u);
}
