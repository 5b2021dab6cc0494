/*
 * Starts a thread at once but holds it at a gate until resume() opens it, which gives the effect
 * of a suspended start. The WorkerThread object and its thread share one State, whose mutex guards
 * the flags and the exit code and whose condition variable serves both the gate and waitFor(). A
 * process-wide count follows the workers that were given up while still running, so that
 * waitForAbandoned() can wait for zero.
 */
#include "WorkerThread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "ErrorCodes.h"
#include "LastError.h"

namespace platform {

namespace {

std::mutex g_abandonedMutex;
std::condition_variable g_abandonedEnded;
// Raised by abandon(), lowered by the worker itself at its end; g_abandonedMutex guards it.
uint32_t g_abandonedRunning = 0;

}  // namespace

struct WorkerThread::State {
  Procedure procedure = nullptr;
  void* parameter = nullptr;
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  bool resumed = false;
  bool ended = false;
  bool abandoned = false;
  uint32_t exitCode = STILL_ACTIVE;
  std::thread thread;
};

WorkerThread::WorkerThread(std::shared_ptr<State> state) : m_state(std::move(state)) {}

std::shared_ptr<WorkerThread> WorkerThread::createSuspended(Procedure procedure, void* parameter) {
  auto state = std::make_shared<State>();
  state->procedure = procedure;
  state->parameter = parameter;
  try {
    // The thread holds the state too, so that an abandoned worker finishes on memory of its own.
    state->thread = std::thread([state] {
      {
        std::unique_lock<std::mutex> lock(state->mutex);
        state->changed.wait(lock, [&] { return state->resumed; });
      }
      // Runs without the lock, so exitCode() and waitFor() do not block while the procedure works.
      const uint32_t code = state->procedure(state->parameter);
      bool wasAbandoned = false;
      {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->exitCode = code;
        state->ended = true;
        // Setting ended and reading abandoned under one lock settles the race with abandon():
        // either it sees ended and does not count, or the worker sees abandoned and counts down.
        wasAbandoned = state->abandoned;
      }
      state->changed.notify_all();
      if (wasAbandoned) {
        std::lock_guard<std::mutex> lock(g_abandonedMutex);
        --g_abandonedRunning;
        g_abandonedEnded.notify_all();
      }
    });
  } catch (const std::system_error&) {
    setLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return std::shared_ptr<WorkerThread>(new WorkerThread(std::move(state)));
}

WorkerThread::~WorkerThread() {
  abandon();
  if (m_state->thread.joinable()) {
    // Joins only when the procedure has already returned, so the destructor does not wait for a
    // long job.
    if (waitFor(0)) m_state->thread.join();
    else m_state->thread.detach();
  }
}

uint32_t WorkerThread::resume() {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  if (m_state->resumed) return 0;
  m_state->resumed = true;
  m_state->changed.notify_all();
  return 1;
}

uint32_t WorkerThread::exitCode() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->exitCode;
}

bool WorkerThread::waitFor(uint32_t milliseconds) const {
  std::unique_lock<std::mutex> lock(m_state->mutex);
  return m_state->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return m_state->ended; });
}

void WorkerThread::abandon() {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  if (!m_state->resumed) {  // never started: let the thread run nothing and end
    // Safe to replace here, because the thread reads procedure only after it has seen resumed.
    // Such a worker is not counted as abandoned.
    m_state->procedure = [](void*) -> uint32_t { return 0; };
    m_state->resumed = true;
    m_state->changed.notify_all();
    return;
  }
  // The destructor calls abandon() again after an explicit call; without this test the worker
  // would be counted twice and lowered once.
  if (m_state->ended || m_state->abandoned) return;
  m_state->abandoned = true;
  // Counted under the worker's own lock, so the worker's count-down at its end always comes after.
  std::lock_guard<std::mutex> count(g_abandonedMutex);
  ++g_abandonedRunning;
}

uint32_t WorkerThread::abandonedRunning() {
  std::lock_guard<std::mutex> lock(g_abandonedMutex);
  return g_abandonedRunning;
}

bool WorkerThread::waitForAbandoned(uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(g_abandonedMutex);
  return g_abandonedEnded.wait_for(lock, std::chrono::milliseconds(milliseconds), [] { return g_abandonedRunning == 0; });
}

}  // namespace platform
