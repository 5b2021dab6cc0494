// Saving and restoring single found files, at once or on the single-file restore worker.
#include <string>

#include "common/BoundedText.h"
#include "controller/ControllerErrors.h"
#include "controller/RescueFileMerge.h"
#include "controller/TandrelController.h"
#include "fatrescue/ArchiveFileControl.h"
#include "platform/DiskSpace.h"
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"

// The source lines of a write's failures; a save and a restore report the same failures apart.
struct ControllerWriteLines {
  unsigned long pathMissing;
  unsigned long recordMissing;
  unsigned long destinationSpace;
  unsigned long workFolderSpace;
  unsigned long tooLarge;
  unsigned long writerSetUp;
  unsigned long notCreated;
  unsigned long notResumed;
};

namespace {

constexpr ControllerWriteLines kSaveLines{1399, 1404, 1428, 1434, 1440, 1450, 1470, 1476};
constexpr ControllerWriteLines kRestoreLines{1574, 1579, 1603, 1609, 1615, 1625, 1645, 1651};

}  // namespace

// A save in operator mode also zeroes on the card what it copied; a restore for a preview never does.
void TandrelController::saveFile(unsigned int index, char* path, int async) {
  writeFile(index, path, async, m_operatorMode, kSaveLines);
}

void TandrelController::restoreFile(unsigned int index, char* path, int async) {
  writeFile(index, path, async, 0, kRestoreLines);
}

void TandrelController::writeFile(unsigned int index, char* path, int async, int operatorMode,
                                  const ControllerWriteLines& lines) {
  if (!path) throwControllerError(ERROR_INVALID_PARAMETER, lines.pathMissing);
  const auto record = getArchiveFileInfo(index);
  if (!record) throwControllerError(ERROR_INVALID_PARAMETER, lines.recordMissing);
  // An empty path asks for the file in the work folder; otherwise the destination's own file system.
  const bool intoWorkFolder = path[0] == '\0';
  platform::DiskSpace space;
  if (!platform::pathDiskSpace(intoWorkFolder ? m_archiveFolder : std::string(path), space))
    throwControllerError(platform::lastError(), intoWorkFolder ? lines.workFolderSpace : lines.destinationSpace);
  if (record->fileSize > space.availableToCaller) throwControllerError(ERROR_DISK_FULL, lines.tooLarge);
  // The writer serves one file at a time: its set-up must not change under a running worker.
  refuseWhileRestoreRuns();
  try {
    m_archiveFileControl->init(m_driveLetter, nullptr, m_fatRescue, operatorMode);
  } catch (const QzIOException& error) {
    if (error.getErrorCode() == 0 || error.getErrorCode() == ERROR_DISK_FULL)
      throwControllerError(ERROR_NOT_READY, lines.writerSetUp);
    throw QzIOException(error);
  }
  m_archiveFileControl->setArchiveFileList(m_rescueFiles);
  if (async == 1) {
    setRestoreFileInfo(index, path);
    m_errDetail->clear();
    // The GUI's first poll may come before the worker runs: it must not read the last restore's end.
    m_archiveFileControl->setRestoreProgress(0);
    m_restoreState = std::make_shared<std::atomic<RestoreFileState>>(RestoreFileState::Running);
    m_restoreParam = RestoreFileThreadParam{m_archiveFileControl, m_errDetail, m_restoreState, m_restoreFileInfo};
    try {
      startWorker(m_restoreThread, FileFormatRescueThread::restoreFile, &m_restoreParam, lines.notCreated,
                  lines.notResumed);
    } catch (const QzIOException&) {
      m_restoreState->store(RestoreFileState::Failed);
      throw;
    }
    return;
  }
  m_archiveFileControl->restoreFile(index, path);
}

void TandrelController::refuseWhileRestoreRuns() {
  if (isFileRestoreRunning() == 1) throwControllerError(ERROR_BUSY, __LINE__);
}

void TandrelController::restoreFile() {
  refuseWhileRestoreRuns();
  m_archiveFileControl->setCancel(0);
  m_archiveFileControl->setRestoreProgress(0);
  m_archiveFileControl->restoreFile(m_restoreFileInfo.index, m_restoreFileInfo.path);
}

void TandrelController::setRestoreFileInfo(unsigned int index, const char* path) {
  m_restoreFileInfo.index = index;
  copyBoundedText(m_restoreFileInfo.path, sizeof m_restoreFileInfo.path, path ? path : "");
}

// The error of the last restore worker stays until the next one starts.
unsigned long TandrelController::getRestoreFileProgress() {
  if (isFileRestoreRunning() == 1) return m_archiveFileControl->getRestoreProgress();
  m_errDetail->raiseIfSet();
  return 100;
}

RestoreFileState TandrelController::getRestoreFileState() const {
  return m_restoreState ? m_restoreState->load() : RestoreFileState::None;
}

void TandrelController::getRestoreFileName(unsigned int index, char* buffer) {
  if (!buffer) throwControllerError(ERROR_INVALID_PARAMETER, 1783);
  if (!m_rescueFiles || index >= m_rescueFiles->size()) throwControllerError(ERROR_INVALID_PARAMETER, 1788);
  // A running restore worker's writer already holds this list.
  if (isFileRestoreRunning() == 0) m_archiveFileControl->setArchiveFileList(m_rescueFiles);
  m_archiveFileControl->getRestoreFileName(index, buffer);
}

void TandrelController::setErrDetail(const QzIOException& error) { m_errDetail->store(error); }

void TandrelController::getErrDetail(ZARN_ERR_DETAIL& out) const { out = m_errDetail->snapshot(); }

int TandrelController::IsAvchdStreamFile(unsigned int index, const char* path) const {
  const auto record = getArchiveFileInfo(index);
  if (!record) throwControllerError(ERROR_INVALID_PARAMETER, __LINE__);
  if (record->rescueKind == RESCUE_KIND_AVCHD_STREAM) return 1;
  return IsAvchdStreamFileExt(path);
}

int TandrelController::IsAvchdStreamFileExt(const char* path) const { return hasStreamFileExtension(path) ? 1 : 0; }
