#include "WorkFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "ErrorCodes.h"
#include "LastError.h"

namespace platform {

namespace {

constexpr mode_t kPrivateMode = 0700;

std::string withSeparator(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// Checks the folder through a descriptor of the directory itself, so that it cannot be swapped
// between the check and the answer. A folder we have just made gets its mode back from the umask.
bool isOrBecomesPrivate(const std::string& path, bool justCreated) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    setLastError(errno == ENOTDIR ? ERROR_ACCESS_DENIED : errorFromErrno(errno));
    return false;
  }
  struct stat st{};
  bool usable = fstat(fd, &st) == 0 && st.st_uid == geteuid();
  if (usable && justCreated && (st.st_mode & 07777) != kPrivateMode)
    usable = fchmod(fd, kPrivateMode) == 0 && fstat(fd, &st) == 0;
  usable = usable && S_ISDIR(st.st_mode) && (st.st_mode & 07777) == kPrivateMode;
  close(fd);
  if (!usable) setLastError(ERROR_ACCESS_DENIED);
  return usable;
}

}  // namespace

std::string temporaryFolder() {
  const char* configured = std::getenv("TMPDIR");
  if (configured && configured[0] == '/') return withSeparator(configured);
  return "/tmp/";
}

std::string privateWorkFolder(const std::string& name) {
  const std::string path = temporaryFolder() + name;
  const bool created = mkdir(path.c_str(), kPrivateMode) == 0;
  if (!created && errno != EEXIST) {
    setLastErrorFromErrno(errno);
    return {};
  }
  if (!isOrBecomesPrivate(path, created)) return {};
  return withSeparator(path);
}

}  // namespace platform
