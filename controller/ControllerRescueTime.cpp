// The duration estimate before a rescue: the card opened briefly and timed by the carving engine.
#include "common/QzSectorStream.h"
#include "controller/ControllerErrors.h"
#include "controller/FileFormatRescue.h"
#include "controller/TandrelController.h"
#include "platform/ErrorCodes.h"

// The estimate closes and reopens the one sector stream, so it is refused (0) while any worker,
// abandoned ones too, may read the card through it.
uint64_t TandrelController::getRescueTime(char driveLetter) {
  if (isAnyWorkerRunning() == 1 || platform::WorkerThread::abandonedRunning() != 0) return 0;
  if (!m_fileFormatRescue) throwControllerError(ERROR_NOT_ENOUGH_MEMORY, 1062);
  m_fileFormatRescue->setDriveLetter(driveLetter);
  m_fileFormatRescue->setCancel(0);
  m_driveLetter = driveLetter;
  QzSectorStream* stream = QzSectorStream::GetInstance();
  uint64_t seconds = 0;
  try {
    if (stream->IsOpen()) stream->CloseDrive();
    stream->OpenDrive(driveLetter);
    seconds = m_fileFormatRescue->getRescueTime();
    stream->CloseDrive();
  } catch (const QzIOException&) {
    if (stream->IsOpen()) stream->CloseDrive();
    seconds = 0;
  }
  return seconds;
}
