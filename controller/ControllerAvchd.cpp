// The AVCHD folder tree rebuilt around saved streams, on the AVCHD worker.
#include "avchd/AvchdRescue.h"
#include "controller/ControllerErrors.h"
#include "controller/TandrelController.h"
#include "platform/ErrorCodes.h"

void TandrelController::restoreAvchd(const std::string& folder,
                                     const std::shared_ptr<std::vector<std::string>>& paths) {
  try {
    if (!m_avchd || !paths) throwControllerError(ERROR_NOT_ENOUGH_MEMORY, 1530);
    // One worker at a time: a second rebuild (or one during the analysis) would replace the first.
    if (isAvchdRunning() == 1) throwControllerError(ERROR_BUSY, __LINE__);
    m_avchd->setCancel(0);
    m_avchd->setRestoreFolderPath(folder);
    m_avchdParam = AvchdRescueThreadParam();
    m_avchdParam.avchdRescue = m_avchd;
    m_avchdParam.paths = paths;
    startWorker(m_avchdThread, AvchdRescueThread::restoreAvchd, &m_avchdParam, 1543, 1549);
  } catch (const QzIOException& error) {
    throw QzIOException(error);
  }
}

// The engine clears its error record when a rebuild starts, so an earlier failure is not reported
// for a later rebuild.
void TandrelController::getRestoreAvchdProgress(unsigned long& analysisPercent, unsigned long& streamsDone,
                                                unsigned long& buildPercent) {
  const ZarnCriticalSectionLock hold(m_lock);
  if (isAvchdRunning() == 1) {
    m_avchd->getRestoreAvchdProgress(analysisPercent, streamsDone, buildPercent);
    return;
  }
  if (m_avchd) {
    ZARN_ERR_DETAIL detail{};
    m_avchd->getErrDetail(detail);
    raiseWorkerFailure(detail, m_avchdThread);
    m_avchd->getRestoreAvchdProgress(analysisPercent, streamsDone, buildPercent);
  }
  analysisPercent = 100;
  buildPercent = 100;
}
