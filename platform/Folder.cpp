/*
 * Keeps a folder open by descriptor and makes, enters and fills what lies below it relative to
 * that descriptor. A relative path is walked one name at a time, each step giving a new Folder
 * that owns its own descriptor, and the last one is returned. The stored path is only carried
 * along as text; the work inside the folder goes through the descriptor.
 */
#include "Folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "ErrorCodes.h"
#include "FileSystem.h"
#include "LastError.h"

namespace platform {

namespace {

constexpr mode_t kFolderMode = 0755;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

}  // namespace

std::unique_ptr<Folder> Folder::open(const std::string& path) {
  // No O_NOFOLLOW here, unlike for the folders below.
  const int fd = ::open(path.c_str(), kFolderFlags);
  if (fd < 0) {
    setLastErrorFromErrno(errno);
    return nullptr;
  }
  return std::unique_ptr<Folder>(new Folder(fd, path));
}

Folder::~Folder() { close(m_fd); }

std::unique_ptr<Folder> Folder::enterOrMake(const std::string& relative) const {
  std::unique_ptr<Folder> below;
  const Folder* current = this;
  for (size_t start = 0; start < relative.size();) {
    // Without a further separator the name runs to the end. Empty names are skipped, so "/a//b"
    // enters a and then b, still below this folder.
    const size_t end = std::min(relative.find_first_of("/\\", start), relative.size());
    if (end > start) {
      // The previous folder is released only after the next one is open, so current stays valid
      // during the call.
      below = current->enterOrMakeOne(relative.substr(start, end - start));
      if (!below) return nullptr;
      current = below.get();
    }
    start = end + 1;
  }
  if (!below) {
    // A path without names gives a duplicate of this folder, so the result has a descriptor of its
    // own to close.
    const int fd = fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      setLastErrorFromErrno(errno);
      return nullptr;
    }
    below.reset(new Folder(fd, m_path));
  }
  return below;
}

std::unique_ptr<Folder> Folder::enterOrMakeOne(const std::string& name) const {
  if (name == "." || name == "..") {  // would not lead below
    setLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // An existing name is accepted for now; the open below decides whether it is a real folder.
  if (mkdirat(m_fd, name.c_str(), kFolderMode) != 0 && errno != EEXIST) {
    setLastErrorFromErrno(errno);
    return nullptr;
  }
  const int fd = openat(m_fd, name.c_str(), kFolderFlags | O_NOFOLLOW);
  if (fd < 0) {
    // A link of that name is refused like one to a file.
    setLastError(errno == ELOOP || errno == ENOTDIR ? ERROR_ACCESS_DENIED : errorFromErrno(errno));
    return nullptr;
  }
  std::string path = m_path;
  if (!path.empty() && path.back() != '/') path += '/';
  return std::unique_ptr<Folder>(new Folder(fd, path + name));
}

std::unique_ptr<FileHandle> Folder::createFile(const std::string& name) const {
  return FileHandle::openRegular(m_fd, name, O_RDWR | O_CREAT | O_EXCL);
}

bool Folder::moveInto(const std::string& source, const std::string& name) const {
  // A relative source is resolved against the current folder, not this one.
  return renameNoReplaceAt(AT_FDCWD, source, m_fd, name);
}

}  // namespace platform
