/*
 * Answers free-space questions through statvfs, for a path directly and for a drive letter by way
 * of its volume's mount point. A drive that carries its own figures needs neither step.
 */
#include "DiskSpace.h"

#include <sys/statvfs.h>

#include <cctype>
#include <cerrno>

#include "Drives.h"
#include "ErrorCodes.h"
#include "LastError.h"
#include "MountedVolumes.h"

namespace platform {

namespace {

// The parent of a path, or empty when it has none ("/", ".", a bare name).
std::string parentOf(const std::string& path) {
  std::string parent = path;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  const size_t slash = parent.find_last_of('/');
  if (slash == std::string::npos) return parent == "." ? "" : ".";
  if (slash == 0) return parent == "/" ? "" : "/";
  return parent.substr(0, slash);
}

DiskSpace spaceOf(const struct statvfs& info) {
  // The block counts are in units of f_frsize; the 64-bit factor keeps the products from being
  // computed in a narrower type.
  const uint64_t unit = info.f_frsize;
  return {.availableToCaller = info.f_bavail * unit, .total = info.f_blocks * unit, .totalFree = info.f_bfree * unit};
}

}  // namespace

bool pathDiskSpace(const std::string& path, DiskSpace& space) {
  if (path.empty()) {
    setLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  int err = ENOENT;
  // For /card/new/a.jpg this tries the path, then /card/new, /card and /; a bare name goes on to
  // the working folder and stops there.
  for (std::string candidate = path; !candidate.empty(); candidate = parentOf(candidate)) {
    struct statvfs info{};
    if (statvfs(candidate.c_str(), &info) == 0) {
      space = spaceOf(info);
      return true;
    }
    err = errno;
    // Only a missing or non-folder component sends the walk upwards; a refusal such as EACCES is
    // reported as it is.
    if (err != ENOENT && err != ENOTDIR) break;
  }
  setLastErrorFromErrno(err);
  return false;
}

bool driveDiskSpace(char letter, DiskSpace& space) {
  const auto drive = findDrive(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
  if (!drive) {
    setLastError(ERROR_NOT_READY);
    return false;
  }
  if (drive->space) {
    space = *drive->space;
    return true;
  }
  const auto mountPoint = mountPointOf(drive->volumePath);
  if (!mountPoint) {
    setLastError(ERROR_NOT_READY);
    return false;
  }
  return pathDiskSpace(*mountPoint, space);
}

}  // namespace platform
