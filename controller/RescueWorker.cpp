#include "controller/RescueWorker.h"

#include "avchd/ZarnErrDetail.h"
#include "controller/ControllerErrors.h"

RescueWorker::Start RescueWorker::start(platform::WorkerThread::Procedure procedure, void* parameter) {
  m_endCode = kWorkerSucceeded;
  auto thread = platform::WorkerThread::createSuspended(procedure, parameter);
  if (!thread) return Start::NotCreated;
  if (thread->resume() == platform::WorkerThread::kResumeFailed) return Start::NotResumed;
  m_thread = std::move(thread);
  return Start::Started;
}

// The ended state of the thread is asked, not its exit code, so that a worker that fails with 259
// (STILL_ACTIVE) is not taken for a running one.
int RescueWorker::isRunning() {
  if (!m_thread) return 0;
  if (!m_thread->waitFor(0)) return 1;
  m_endCode = m_thread->exitCode();
  m_thread.reset();
  return 0;
}

bool RescueWorker::finish(uint32_t milliseconds) {
  bool ended = true;
  if (m_thread) {
    ended = m_thread->waitFor(milliseconds);
    if (!ended) m_thread->abandon();
    m_thread.reset();
  }
  m_endCode = kWorkerSucceeded;
  return ended;
}

void raiseWorkerFailure(const ZARN_ERR_DETAIL& detail, const RescueWorker& worker) {
  raiseErrDetail(detail);
  if (worker.endedWithFailure()) throwControllerError(worker.endCode(), __LINE__);
}
