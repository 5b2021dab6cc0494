/*
 * Joins paths, creates folder chains, removes plain files and renames without replacing,
 * translating errno into the thread's last error where a system call fails. The path-based rename
 * is the descriptor-based one applied to the current folder.
 */
#include "FileSystem.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ErrorCodes.h"
#include "LastError.h"
#include "SafePath.h"

namespace platform {

bool joinPath(const std::string& folder, const std::string& relative, std::string& joined) {
  std::string withSeparator = folder;
  // No separator is added when either part is empty. "a" with "b\c" is combined from "a/" and
  // "b/c"; only the relative part has its backslashes turned.
  if (!withSeparator.empty() && withSeparator.back() != '/' && !relative.empty()) withSeparator += '/';
  std::string name = relative;
  for (char& c : name)
    if (c == '\\') c = '/';
  char path[kMaxPath];
  if (!combinePath(path, sizeof path, withSeparator.c_str(), name.c_str())) return false;
  joined = path;
  return true;
}

bool makeDirectoryPath(const std::string& path) {
  for (size_t end = 0; end != std::string::npos;) {
    // Searching from end + 1 skips a leading '/', so "/a/b" makes "/a" and then, on the last pass
    // with npos, "/a/b".
    end = path.find('/', end + 1);
    const std::string folder = path.substr(0, end);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
      setLastErrorFromErrno(errno);
      return false;
    }
  }
  return true;
}

bool removePlainFile(const std::string& path) {
  struct stat st{};
  // lstat looks at a link itself, not its target. A name that cannot be examined counts as nothing
  // to remove.
  if (lstat(path.c_str(), &st) != 0) return true;
  if (!S_ISREG(st.st_mode)) {
    setLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    setLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

bool renameNoReplace(const std::string& from, const std::string& to) {
  return renameNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to);
}

bool renameNoReplaceAt(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
  int result = renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE);
  if (result != 0 && errno == EINVAL) {
    // A file system that cannot rename atomically without replacing: test first, then rename.
    struct stat target{};
    // Setting errno while result stays nonzero sends a taken name through the same EEXIST branch
    // as the atomic rename.
    if (fstatat(toFolder, to.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0) errno = EEXIST;
    else result = renameat(fromFolder, from.c_str(), toFolder, to.c_str());
  }
  if (result == 0) return true;
  // Handled apart because errorFromErrno would turn EEXIST into ERROR_FILE_EXISTS.
  if (errno == EEXIST) {
    setLastError(ERROR_ALREADY_EXISTS);
    return false;
  }
  setLastErrorFromErrno(errno);
  return false;
}

}  // namespace platform
