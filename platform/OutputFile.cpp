/*
 * Writes a whole buffer to a new file in one call and hands any failure back as a Windows error
 * code.
 */
#include "OutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "ErrorCodes.h"
#include "LastError.h"

namespace platform {

uint32_t writeNewFile(const char* path, const unsigned char* bytes, size_t length) {
  if (!path || !*path) return ERROR_PATH_NOT_FOUND;
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errorFromErrno(errno);
  uint32_t failure = ERROR_SUCCESS;
  while (length != 0) {
    const ssize_t written = write(fd, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno, so it gets a fixed code and ends the loop.
    if (written <= 0) {
      failure = written < 0 ? errorFromErrno(errno, Transfer::Write) : ERROR_WRITE_FAULT;
      break;
    }
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  // The close error counts only when the writing itself succeeded, so the first failure is the one
  // reported.
  if (close(fd) != 0 && failure == ERROR_SUCCESS) failure = errorFromErrno(errno, Transfer::Write);
  return failure;
}

}  // namespace platform
