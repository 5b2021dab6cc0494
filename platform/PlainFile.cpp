/*
 * Wraps one file descriptor for sequential use: an open call sets it, read and writeAll move on
 * from the current position, and close or the destructor gives it up. The descriptor is -1 while
 * nothing is open. Transfers continue after short counts and interrupted calls, so callers need no
 * loop of their own.
 */
#include "PlainFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "ErrorCodes.h"
#include "LastError.h"

namespace platform {

PlainFile::~PlainFile() {
  if (m_fd >= 0) ::close(m_fd);
}

bool PlainFile::openForReading(const std::string& path) {
  m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) setLastErrorFromErrno(errno);
  return m_fd >= 0;
}

bool PlainFile::createForWriting(const std::string& path) {
  m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (m_fd < 0) setLastErrorFromErrno(errno);
  return m_fd >= 0;
}

bool PlainFile::read(void* buffer, size_t length, size_t& bytesRead) {
  bytesRead = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (bytesRead < length) {
    const ssize_t got = ::read(m_fd, bytes + bytesRead, length - bytesRead);
    if (got < 0 && errno == EINTR) continue;
    // On failure bytesRead still holds what arrived before the error.
    if (got < 0) {
      setLastErrorFromErrno(errno, Transfer::Read);
      return false;
    }
    if (got == 0) break;
    bytesRead += static_cast<size_t>(got);
  }
  return true;
}

bool PlainFile::writeAll(const void* buffer, size_t length) {
  const auto* bytes = static_cast<const char*>(buffer);
  size_t written = 0;
  while (written < length) {
    const ssize_t put = ::write(m_fd, bytes + written, length - written);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      setLastErrorFromErrno(errno, Transfer::Write);
      return false;
    }
    written += static_cast<size_t>(put);
  }
  return true;
}

bool PlainFile::close() {
  const int fd = m_fd;
  // Forgotten before the close, so the destructor cannot close the same number again, even when
  // this close fails.
  m_fd = -1;
  if (fd >= 0 && ::close(fd) != 0) {
    setLastErrorFromErrno(errno, Transfer::Write);
    return false;
  }
  return true;
}

}  // namespace platform
