#include "WorkFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "ErrorCodes.h"
#include "LastError.h"

namespace platform {

namespace {

constexpr mode_t kPrivateMode = 0700;
constexpr int kHeldFolderNames = 32;

std::string withSeparator(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// The folder, made when asked and missing, checked through a descriptor of the directory itself so
// that it cannot be swapped between the check and the answer. A folder we have just made gets its
// mode back from the umask. -1 with lastError() set when it is missing or fails the checks.
int openPrivateFolder(const std::string& path, bool create) {
  const bool created = create && mkdir(path.c_str(), kPrivateMode) == 0;
  if (create && !created && errno != EEXIST) {
    setLastErrorFromErrno(errno);
    return -1;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    setLastError(errno == ENOTDIR ? ERROR_ACCESS_DENIED : errorFromErrno(errno));
    return -1;
  }
  struct stat st{};
  bool usable = fstat(fd, &st) == 0 && st.st_uid == geteuid();
  if (usable && created && (st.st_mode & 07777) != kPrivateMode)
    usable = fchmod(fd, kPrivateMode) == 0 && fstat(fd, &st) == 0;
  usable = usable && S_ISDIR(st.st_mode) && (st.st_mode & 07777) == kPrivateMode;
  if (!usable) {
    close(fd);
    setLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  return fd;
}

bool isSameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The private folder opened and locked, when no one else holds it; -1 with lastError() set otherwise.
int lockPrivateFolder(const std::string& path, bool create) {
  const int fd = openPrivateFolder(path, create);
  if (fd < 0) return -1;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    setLastError(errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : errorFromErrno(errno));
    close(fd);
    return -1;
  }
  // Whoever removed the folder as stale between our open and our lock has left us one without a name.
  struct stat held{}, named{};
  if (fstat(fd, &held) != 0 || lstat(path.c_str(), &named) != 0 || !isSameFile(held, named)) {
    setLastError(ERROR_SHARING_VIOLATION);
    close(fd);
    return -1;
  }
  return fd;
}

// Unlinks every name in the folder but those of folders; nothing is followed.
void removeFilesIn(int folder) {
  const int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = listing < 0 ? nullptr : fdopendir(listing);
  if (!dir) {
    if (listing >= 0) close(listing);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : names) unlinkat(folder, name.c_str(), 0);
}

// A folder of the name that nobody holds was left by a process that has ended.
void removeIfLeftBehind(const std::string& path) {
  const int fd = lockPrivateFolder(path, false);
  if (fd < 0) return;
  removeFilesIn(fd);
  rmdir(path.c_str());
  close(fd);
}

std::string heldFolderName(const std::string& name, int number) {
  return number == 1 ? name : name + "-" + std::to_string(number);
}

}  // namespace

std::string temporaryFolder() {
  const char* configured = std::getenv("TMPDIR");
  if (configured && configured[0] == '/') return withSeparator(configured);
  return "/tmp/";
}

std::string privateWorkFolder(const std::string& name) {
  const std::string path = temporaryFolder() + name;
  const int fd = openPrivateFolder(path, true);
  if (fd < 0) return {};
  close(fd);
  return withSeparator(path);
}

std::unique_ptr<HeldWorkFolder> HeldWorkFolder::take(const std::string& name) {
  std::unique_ptr<HeldWorkFolder> held;
  uint32_t failure = ERROR_SUCCESS;
  for (int number = 1; number <= kHeldFolderNames; ++number) {
    const std::string path = temporaryFolder() + heldFolderName(name, number);
    if (held) {
      removeIfLeftBehind(path);
      continue;
    }
    const int fd = lockPrivateFolder(path, true);
    if (fd < 0) {
      failure = lastError();
      continue;
    }
    removeFilesIn(fd);
    held.reset(new HeldWorkFolder(fd, withSeparator(path)));
  }
  if (!held) setLastError(failure);
  return held;
}

HeldWorkFolder::~HeldWorkFolder() { close(m_fd); }

}  // namespace platform
