#include "LastError.h"

#include <cerrno>

#include "ErrorCodes.h"

namespace platform {

namespace {
thread_local uint32_t t_lastError = ERROR_SUCCESS;
}

uint32_t lastError() { return t_lastError; }

void setLastError(uint32_t code) { t_lastError = code; }

uint32_t errorFromErrno(int err, Transfer transfer) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBUSY:
    case EWOULDBLOCK: return ERROR_ACCESS_DENIED;  // a locked or mounted volume refuses us
    case ELOOP:
    case EISDIR: return ERROR_ACCESS_DENIED;  // a link where no link is followed; a folder opened as a file
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV: return ERROR_NOT_READY;
    case ESPIPE: return ERROR_SEEK_ON_DEVICE;
    case EIO:
      if (transfer == Transfer::Write) return ERROR_WRITE_FAULT;
      return ERROR_INVALID_FUNCTION;  // a sector the device refuses; a vanished device is told apart by the caller
    default: return ERROR_GEN_FAILURE;
  }
}

uint32_t setLastErrorFromErrno(int err, Transfer transfer) {
  const uint32_t code = errorFromErrno(err, transfer);
  setLastError(code);
  return code;
}

}  // namespace platform
