// Starting, testing and cancelling the controller's workers.
#include "avchd/AvchdRescue.h"
#include "common/QzSectorStream.h"
#include "controller/ControllerErrors.h"
#include "controller/FileFormatRescue.h"
#include "controller/TandrelController.h"
#include "fatrescue/ArchiveFileControl.h"
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"

void TandrelController::startWorker(RescueWorker& worker, platform::WorkerThread::Procedure procedure,
                                    void* parameter, unsigned long notCreatedLine, unsigned long notResumedLine) {
  switch (worker.start(procedure, parameter)) {
    case RescueWorker::Start::Started: return;
    case RescueWorker::Start::NotCreated: throwControllerError(platform::lastError(), notCreatedLine);
    case RescueWorker::Start::NotResumed: throwControllerError(platform::lastError(), notResumedLine);
  }
}

int TandrelController::isFATAnalyzeRunning() { return m_fatAnalyzeThread.isRunning(); }
int TandrelController::isFATRunning() { return m_fatRescueThread.isRunning(); }
int TandrelController::isFileFormatRunning() { return m_fileFormatThread.isRunning(); }
int TandrelController::isFileRestoreRunning() { return m_restoreThread.isRunning(); }
int TandrelController::isAvchdRunning() { return m_avchdThread.isRunning(); }

int TandrelController::isAnyWorkerRunning() {
  return isFATAnalyzeRunning() | isFATRunning() | isFileFormatRunning() | isFileRestoreRunning() | isAvchdRunning();
}

namespace {

uint32_t closeSectorStream(void*) {
  QzSectorStream::GetInstance()->CloseDrive();
  return kWorkerSucceeded;
}

// The close waits for a transfer in progress, which may be the very one an abandoned worker is stuck
// in, so it runs on a worker of its own that is abandoned at once: the stream refuses new reads as
// soon as it runs, and a new rescue waits for it as for the other abandoned workers.
void closeCardBehindAbandonedWorkers() {
  RescueWorker closer;
  // Without a thread the stream stays open; the worker still ends at the end of its own work.
  if (closer.start(closeSectorStream, nullptr) != RescueWorker::Start::Started) return;
  closer.finish(0);
}

}  // namespace

// Every engine is signalled first, so that they all wind down at once, then each worker is waited
// for. A worker that does not end in time is abandoned, not killed: it keeps its engine alive through
// its own shared pointers, and the sector stream is closed so that its next read of the card fails
// and it ends soon.
void TandrelController::cancelThread() {
  if (m_fatRescue && (m_fatAnalyzeThread.exists() || m_fatRescueThread.exists())) m_fatRescue->cancel();
  if (m_fileFormatRescue && m_fileFormatThread.exists()) {
    m_fileFormatRescue->setCancel(1);
    m_fileFormatRescue->cancelPlugins();
  }
  if (m_archiveFileControl && m_restoreThread.exists()) m_archiveFileControl->setCancel(1);
  if (m_avchd && m_avchdThread.exists()) m_avchd->setCancel(1);

  bool allEnded = m_fatAnalyzeThread.finish(kWorkerEndWait);
  allEnded = m_fatRescueThread.finish(kWorkerEndWait) && allEnded;
  allEnded = m_fileFormatThread.finish(kWorkerEndWait) && allEnded;
  allEnded = m_restoreThread.finish(kWorkerEndWait) && allEnded;
  allEnded = m_avchdThread.finish(kWorkerEndWait) && allEnded;
  if (!allEnded) closeCardBehindAbandonedWorkers();
  m_threadRescueProgress = THREAD_RESCUE_IDLE;
  m_progressBusy = 0;
}

void TandrelController::cancelRestoreAvchd() {
  if (m_avchd && m_avchdThread.exists()) m_avchd->setCancel(1);
}

void TandrelController::waitForAbandonedWorkers() {
  if (platform::WorkerThread::abandonedRunning() == 0) return;
  if (!platform::WorkerThread::waitForAbandoned(kAbandonedWorkerWait)) throwControllerError(ERROR_NOT_READY, __LINE__);
}
