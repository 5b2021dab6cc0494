#pragma once
// One worker of the controller: a thread started suspended and then resumed, tested by its ended
// state, and finished by a wait that abandons it when it does not end in time. The exit code of an
// ended worker is kept until the next start, so that a failure it did not record elsewhere is not lost.
#include <cstdint>
#include <memory>

#include "common/WorkerGuard.h"
#include "platform/WorkerThread.h"

struct ZARN_ERR_DETAIL;

class RescueWorker {
 public:
  enum class Start { Started, NotCreated, NotResumed };

  // A worker already held is replaced (and abandoned when it still runs).
  Start start(platform::WorkerThread::Procedure procedure, void* parameter);
  // 1 while the thread runs; an ended thread is released and its exit code kept.
  int isRunning();
  bool exists() const { return m_thread != nullptr; }
  // Waits up to the time for the thread to end, abandons it when it does not, and releases it;
  // true when it ended (or there was none).
  bool finish(uint32_t milliseconds);
  // The exit code of the last worker seen ended; kWorkerSucceeded while none failed.
  uint32_t endCode() const { return m_endCode; }
  bool endedWithFailure() const { return m_endCode != kWorkerSucceeded; }

 private:
  std::shared_ptr<platform::WorkerThread> m_thread;
  uint32_t m_endCode = kWorkerSucceeded;
};

// Throws the failure of an ended worker: the record its engine filled, else its exit code alone
// (with the controller's source file and this line), so that a failure no record holds is not taken
// for success.
void raiseWorkerFailure(const ZARN_ERR_DETAIL& detail, const RescueWorker& worker);
