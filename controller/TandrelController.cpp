/*
 * Drives a rescue as a phase machine that moves only when polled: rescue resets the state, opens
 * the card and starts the analysis worker, and each getRescueProgress call then takes at most one
 * step. The order is analysis, carving, file-system rescue beside the carving, then AVCHD. The
 * steps test their workers, throw the error of one that failed and merge what was found into
 * m_rescueFiles. Without further polls no later phase starts and no worker's error surfaces.
 */
#include "controller/TandrelController.h"

#include <algorithm>
#include <new>

#include "avchd/AvchdRescue.h"
#include "avchd/CSpaceBitmap.h"
#include "common/QzSectorStream.h"
#include "controller/CardScanRecord.h"
#include "controller/ControllerErrors.h"
#include "controller/FileFormatRescue.h"
#include "controller/RescueProgress.h"
#include "fatrescue/ArchiveFileControl.h"
#include "fatrescue/FATTableInfo.h"
#include "platform/ErrorCodes.h"

TandrelController::TandrelController()
    : m_errDetail(std::make_shared<ErrDetailRecord>()) {
  createArchiveFolder();
  m_archiveFileControl = std::make_shared<ArchiveFileControl>();
  m_fileFormatRescue = std::make_shared<FileFormatRescue>();
}

TandrelController::~TandrelController() {
  // An exception that left the destructor would end the program, so whatever cleanup throws is
  // dropped here.
  try {
    cleanup();
  } catch (...) {
  }
}

// Workers are cancelled before the engines go. rescue uses the file writer released here without a
// null test, so cleanup belongs at the end of the object's life.
void TandrelController::cleanup() {
  cancelThread();
  m_rescueFiles.reset();
  m_fatRescue.reset();
  m_fatTableInfo.reset();
  m_rescueLevel = 0;
  deleteArchiveFiles();
  m_archiveFileControl.reset();
  m_fileFormatRescue.reset();
  m_avchd.reset();
}

void TandrelController::rescue(char driveLetter, int avchd) {
  try {
    // Both calls come before any reset, because a worker of the last rescue may still be reading
    // through the one shared stream that is closed and reopened below.
    cancelThread();
    waitForAbandonedWorkers();
    if (m_archiveFolder.empty()) throwControllerError(m_archiveFolderError, __LINE__);
    m_lastProgress = 0;
    m_fatTableInfo.reset();
    m_spaceBitmap.reset();
    // The last rescue's streams and error go with its engine; a rescue without AVCHD salvage has none.
    m_avchd.reset();
    m_rescueLevel = 0;
    m_driveLetter = driveLetter;
    m_fatListPending = 1;
    m_avchdRescue = avchd;
    deleteArchiveFiles();
    m_archiveFileControl->setTempFolder(m_archiveFolder.c_str());
    m_rescueFiles = std::make_shared<ArchiveFileVector>();
    m_fatRescue.reset();
    if (m_fileFormatRescue) {
      m_fileFormatRescue->clearArchiveFileVector();
      m_fileFormatRescue->clearRunState();
    }
    m_fatListIndex = 0;
    m_fileFormatListIndex = 0;
    m_avchdListIndex = 0;
    // The card of the last rescue is still open for saving; it holds the volume lock until closed.
    QzSectorStream* stream = QzSectorStream::GetInstance();
    if (stream->IsOpen()) stream->CloseDrive();
    stream->OpenDrive(driveLetter);
    m_fatRescue = std::make_shared<FATRescue>(driveLetter, m_archiveFolder.c_str());
    m_scanRecord = m_fileFormatRescue ? m_fileFormatRescue->newScanRecord() : nullptr;
    // Set before the analysis worker starts, so that its first reads reach the observer too.
    if (m_readOnce) m_fatRescue->setSectorRunObserver(m_scanRecord);
    m_fatAnalyzeParam.rescue = m_fatRescue;
    startWorker(m_fatAnalyzeThread, FATRescueThread::analyzeRescueLevel, &m_fatAnalyzeParam, 467, 473);
    m_threadRescueProgress = THREAD_RESCUE_FAT_ANALYZE;
  } catch (const std::bad_alloc&) {
    throwControllerError(ERROR_NOT_ENOUGH_MEMORY, 489);
  } catch (const QzIOException& error) {
    throw QzIOException(error);
  }
}

unsigned long TandrelController::getRescueProgress() {
  const ZarnCriticalSectionLock hold(m_lock);
  if (m_progressBusy == 1) return m_lastProgress;
  m_progressBusy = 1;
  try {
    // The nesting lets what throwControllerError throws reach the outer handler, which cancels the
    // workers; a handler beside the bad_alloc one would not catch it.
    try {
      // The progress is summed before the step, so the value shows the state the step started
      // from, unless the step caps it or answers kRescueProgressDone.
      const uint32_t value = std::max(advancePhase(combinedProgress()), kRescueProgressFloor);
      m_lastProgress = value;
      m_progressBusy = 0;
      return value;
    } catch (const std::bad_alloc&) {
      throwControllerError(ERROR_NOT_ENOUGH_MEMORY, __LINE__);
    }
  } catch (const QzIOException& error) {
    // Whatever fails, no worker of the rescue runs on.
    cancelThread();
    throw QzIOException(error);
  }
}

void TandrelController::cancel() { cancelThread(); }

unsigned int TandrelController::getNumberOfRescueFiles() const {
  return m_rescueFiles ? static_cast<unsigned int>(m_rescueFiles->size()) : 0;
}

std::shared_ptr<ARCHIVE_FILE_INFO> TandrelController::getArchiveFileInfo(unsigned int index) const {
  // Null, not an error, when there is no list yet or the index is past its end.
  if (!m_rescueFiles || index >= m_rescueFiles->size()) return nullptr;
  return (*m_rescueFiles)[index];
}

// The rescue level is read anew at each poll; while it is 0 the file-system part counts as
// unusable and its progress is left out. Carving and AVCHD progress are left out until the
// analysis has ended.
uint32_t TandrelController::combinedProgress() {
  RescueProgressParts parts;
  parts.avchdRescue = m_avchdRescue != 0;
  if (m_fatRescue) {
    m_rescueLevel = m_fatRescue->getRescueLevel();
    if (m_rescueLevel != 0) parts.fileSystemProgress = m_fatRescue->getRescueProgress();
  }
  parts.fileSystemUsable = m_rescueLevel != 0;
  const bool analysisEnded = isFATAnalyzeRunning() == 0;
  if (m_fileFormatRescue && analysisEnded) parts.carvingProgress = m_fileFormatRescue->getProgress();
  if (m_avchdRescue && m_avchd && analysisEnded) parts.avchdProgress = m_avchd->getRescueProgress();
  return rescueProgressSum(parts);
}

uint32_t TandrelController::advancePhase(uint32_t value) {
  switch (m_threadRescueProgress) {
    case THREAD_RESCUE_FAT_ANALYZE:
      if (isFATAnalyzeRunning() == 1) return value;
      raiseFatRescueError(m_fatAnalyzeThread);
      rescueMedia(RESCUE_MODE_FILE_FORMAT);
      m_threadRescueProgress = THREAD_RESCUE_FILE_FORMAT;
      return value;
    case THREAD_RESCUE_FILE_FORMAT:
      if (!m_fileFormatRescue) throwControllerError(ERROR_NOT_ENOUGH_MEMORY, 774);
      // The error comes before the pending test: a carving that failed with the flag still 1 would
      // otherwise hold this phase at every poll.
      if (isFileFormatRunning() != 1) raiseFileFormatError();
      if (m_fileFormatRescue->getFatCheckPending() == 1) return value;
      rescueMedia(RESCUE_MODE_FAT);
      m_threadRescueProgress = THREAD_RESCUE_FAT_RESCUE;
      return value;
    case THREAD_RESCUE_FAT_RESCUE: return stepFatRescue(value);
    case THREAD_RESCUE_AVCHD: return stepAvchd(value);
    case THREAD_RESCUE_IDLE:
    case THREAD_RESCUE_END: break;
  }
  // Reached when idle or ended, so a poll before the first rescue answers done at once.
  return kRescueProgressDone;
}

// The file-system rescue beside the carving. The carving's records enter the list only after the
// file-system worker has ended, behind all of its records.
uint32_t TandrelController::stepFatRescue(uint32_t value) {
  // The running state is read before the list is filled. A worker that ends in between is seen as
  // ended at the next poll, which enters its last records; the other order could miss them.
  const int fatRunning = isFATRunning();
  if (fatRunning == 1) {
    entryArchiveFileListFromFATRescueFiles();
  } else if (m_fatRescue) {
    raiseFatRescueError(m_fatRescueThread);
    // This last entry after the worker's end is needed once only, while the phase may be polled
    // many times more until the carving ends.
    if (m_fatListPending == 1) {
      entryArchiveFileListFromFATRescueFiles();
      m_fatListPending = 0;
    }
  }
  int carvingRunning = 0;
  if (m_fileFormatRescue) {
    carvingRunning = isFileFormatRunning();
    if (carvingRunning != 1) raiseFileFormatError();
    value = std::min(value, fatRescuePhaseProgressCap(m_avchdRescue != 0));
    if (fatRunning != 1) mergeFileFormatList();
  }
  if (fatRunning == 0 && carvingRunning == 0) {
    if (m_avchdRescue) rescueMedia(RESCUE_MODE_AVCHD);
    // Entered without AVCHD salvage too: m_avchd is then null since rescue, and the next poll
    // passes through stepAvchd to THREAD_RESCUE_END.
    m_threadRescueProgress = THREAD_RESCUE_AVCHD;
  }
  return value;
}

uint32_t TandrelController::stepAvchd(uint32_t value) {
  if (m_avchd) {
    const int avchdRunning = isAvchdRunning();
    if (avchdRunning == 0) raiseAvchdError();
    value = std::min(value, kAvchdPhaseProgressCap);
    mergeAvchdList();
    if (avchdRunning == 1) return value;
  }
  // Runs in the one poll that leaves this phase, after the AVCHD worker has ended and its list is
  // merged.
  if (m_avchdRescue || m_operatorMode) mergeHeldBackFatRecords();
  m_threadRescueProgress = THREAD_RESCUE_END;
  return kRescueProgressDone;
}

// The analysis and the file-system rescue share one engine and so one error record; the worker
// passed in supplies the exit code for a failure the record does not hold. Without an engine the
// zeroed detail leaves the exit code to decide.
void TandrelController::raiseFatRescueError(const RescueWorker& worker) {
  ZARN_ERR_DETAIL detail{};
  if (m_fatRescue) m_fatRescue->getErrDetail(detail);
  raiseWorkerFailure(detail, worker);
}

// The engine is used without a null test, so callers check m_fileFormatRescue first.
void TandrelController::raiseFileFormatError() {
  raiseWorkerFailure(m_fileFormatRescue->getErrDetail().snapshot(), m_fileFormatThread);
}

// Needs m_avchd set, as stepAvchd ensures, and a worker that has ended, since its exit code is
// kept only then.
void TandrelController::raiseAvchdError() {
  ZARN_ERR_DETAIL detail{};
  m_avchd->getErrDetail(detail);
  raiseWorkerFailure(detail, m_avchdThread);
}
