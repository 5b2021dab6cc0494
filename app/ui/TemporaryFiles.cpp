/*
 * Creates empty files and closes them at once, so that callers get a name and not a descriptor.
 */
#include "app/ui/TemporaryFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/LastError.h"

namespace ui {

std::string CreateUniqueFile(const std::string& folder, const std::string& prefix, uint32_t& error) {
  std::string path = folder + prefix + "XXXXXX";
  // mkostemp writes the unique characters over the X's in path itself.
  const int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    error = platform::errorFromErrno(errno);
    return {};
  }
  close(fd);
  return path;
}

bool CreateFileAnew(const std::string& path, uint32_t& error) {
  // A missing file is no error here; any other failure to remove it ends the call before the open.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    error = platform::errorFromErrno(errno);
    return false;
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    error = platform::errorFromErrno(errno);
    return false;
  }
  close(fd);
  return true;
}

}  // namespace ui
