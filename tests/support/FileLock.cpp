/*
 * Holds an exclusive flock from construction to destruction, blocking while another holder has it.
 */
#include "tests/support/FileLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testsupport {

FileLock::FileLock(const std::string& path) : m_fd(open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600)) {
  int result = -1;
  // A signal can interrupt the wait, so EINTR repeats it; result stays -1 if the open failed.
  if (m_fd >= 0) do result = flock(m_fd, LOCK_EX); while (result != 0 && errno == EINTR);
  if (result != 0) ADD_FAILURE() << "cannot lock " << path << ": " << std::strerror(errno);
}

FileLock::~FileLock() {
  if (m_fd >= 0) close(m_fd);  // closing the file releases the lock
}

}  // namespace testsupport
