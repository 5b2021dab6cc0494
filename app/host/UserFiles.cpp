/*
 * Makes folders and files for the invoking user and appends text to them, changing ownership
 * through the open descriptor so that what was opened is what is handed over; only
 * giveToInvokingUser works by path. appendToUserFile gets its descriptor from openUserFile, which
 * makes a missing file but not its folder, so createUserFolders has to come first. The caller of
 * openUserFile owns the descriptor and closes it.
 */
#include "app/host/UserFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/host/InvokingUser.h"

namespace host {

namespace {

bool giveDescriptorToInvokingUser(int fd) {
  if (!runsForAnotherUser()) return true;
  const InvokingUser user = invokingUser();
  return fchown(fd, user.uid, user.gid) == 0;
}

// A file the program may write for the user: a plain file with one name, the user's or the program's.
bool isWritableForUser(int fd) {
  struct stat st{};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return false;
  if (st.st_uid == invokingUser().uid) return true;
  // A file root has just created still carries root's uid and changes hands here; if that fails,
  // it counts as not writable.
  return st.st_uid == geteuid() && giveDescriptorToInvokingUser(fd);
}

}  // namespace

bool giveToInvokingUser(const std::string& path) {
  if (!runsForAnotherUser()) return true;
  const InvokingUser user = invokingUser();
  return lchown(path.c_str(), user.uid, user.gid) == 0;
}

bool createUserFolders(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  // The search starts at 1 so that a leading '/' is no level of its own: "/a/b" gives "/a", then,
  // with end at npos, the whole path.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string level = path.substr(0, end);
    if (mkdir(level.c_str(), mode) == 0) {
      const int fd = open(level.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      const bool given = fd >= 0 && giveDescriptorToInvokingUser(fd);
      if (fd >= 0) close(fd);
      if (!given) return false;
    } else if (errno != EEXIST) {
      return false;
    }
    if (end == std::string::npos) break;
  }
  // EEXIST also comes back for a plain file, so only this check tells that the path ends in a
  // folder.
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int openUserFile(const std::string& folder, const std::string& name, int accessFlags) {
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return -1;
  // Non-blocking, so that a pipe planted in its place cannot hold the program up.
  const int fd = openat(dir, name.c_str(), accessFlags | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  close(dir);
  if (fd < 0) return -1;
  if (!isWritableForUser(fd) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool appendToUserFile(const std::string& folder, const std::string& name, const std::string& text) {
  const int fd = openUserFile(folder, name, O_WRONLY | O_APPEND);
  if (fd < 0) return false;
  size_t written = 0;
  // write may take only part of the text, so the loop goes on from what was taken.
  while (written < text.size()) {
    const ssize_t got = write(fd, text.data() + written, text.size() - written);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    written += static_cast<size_t>(got);
  }
  return close(fd) == 0 && written == text.size();
}

}  // namespace host
