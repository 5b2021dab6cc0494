/*
 * Finds a drive's capacity by trying sources in order: the program's own disk, the mounted file
 * system, then the device or image file itself. The device helpers set the last error where a
 * failure happens, and their callers just pass on false.
 */
#include "DriveProbe.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "Drives.h"
#include "ErrorCodes.h"
#include "LastError.h"
#include "MountedVolumes.h"

namespace platform {

namespace {

bool sizeOfOpened(int fd, uint64_t& bytes) {
  struct stat st{};
  if (fstat(fd, &st) != 0) {
    setLastErrorFromErrno(errno);
    return false;
  }
  // A file's size is in its stat data; a block device's is not and needs the ioctl below.
  if (S_ISREG(st.st_mode)) {
    bytes = static_cast<uint64_t>(st.st_size);
    return true;
  }
  if (!S_ISBLK(st.st_mode)) {
    setLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (ioctl(fd, BLKGETSIZE64, &bytes) != 0) {
    setLastErrorFromErrno(errno);
    return false;
  }
  // A reader without a card opens without blocking and reports 0 bytes.
  if (bytes == 0) {
    setLastError(ERROR_NOT_READY);
    return false;
  }
  return true;
}

bool deviceSize(const std::string& path, uint64_t& bytes) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer before its type could be checked
  // and refused.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    setLastErrorFromErrno(errno);
    return false;
  }
  const bool known = sizeOfOpened(fd, bytes);
  // The error is already stored by now, so close may change errno.
  close(fd);
  return known;
}

}  // namespace

bool probeDriveCapacity(char letter, uint64_t& bytes) {
  const auto drive = findDrive(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
  if (!drive) {
    setLastError(ERROR_NOT_READY);
    return false;
  }
  if (drive->provided) {
    const auto disk = drive->provided->open();
    if (!disk) return false;
    bytes = disk->length();
    return true;
  }
  // A file system that reports no size (some FUSE drivers do) leaves the answer to the device.
  if (const auto mounted = mountedVolumeSize(drive->volumePath); mounted && *mounted != 0) {
    bytes = *mounted;
    return true;
  }
  return deviceSize(drive->volumePath, bytes);
}

}  // namespace platform
