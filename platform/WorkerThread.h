#pragma once
// A worker thread as the controller drives one: created suspended, resumed, tested by its exit code
// (STILL_ACTIVE while it runs), waited for with a timeout. Linux cannot end a thread safely, so a
// worker that does not end in time is abandoned instead of killed: it runs on to its end, keeping
// alive what its parameters hold, and the process can wait for the abandoned ones.
#include <cstdint>
#include <memory>

namespace platform {

class WorkerThread {
 public:
  using Procedure = uint32_t (*)(void* parameter);
  static constexpr uint32_t kResumeFailed = 0xFFFFFFFF;

  // Null with lastError() set when no thread can be created.
  static std::shared_ptr<WorkerThread> createSuspended(Procedure procedure, void* parameter);

  ~WorkerThread();  // a worker still running is abandoned
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // The suspend count before the call (1 the first time), or kResumeFailed.
  uint32_t resume();
  // The procedure's result once it has returned, STILL_ACTIVE before.
  uint32_t exitCode() const;
  // True when the worker has ended within the time.
  bool waitFor(uint32_t milliseconds) const;
  // Lets a worker that did not end run on alone.
  void abandon();

  // Abandoned workers that have not ended yet, and a wait for them all.
  static uint32_t abandonedRunning();
  static bool waitForAbandoned(uint32_t milliseconds);

 private:
  struct State;
  explicit WorkerThread(std::shared_ptr<State> state);

  std::shared_ptr<State> m_state;
};

}  // namespace platform
