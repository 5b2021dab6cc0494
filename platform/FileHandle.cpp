/*
 * Opens regular files by descriptor and transfers data at given offsets, without using a shared
 * file position. The ways of opening meet in openRegular, which refuses links and anything that is
 * not a regular file, and the object then owns the descriptor until it is destroyed. Transfers
 * repeat partial calls until the length is done, the file ends or an error is recorded.
 */
#include "FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ErrorCodes.h"
#include "FileSystem.h"
#include "LastError.h"

namespace platform {

namespace {

// What a failed write tells the caller: the disk is full, or the write failed.
uint32_t writeFailure(int err) {
  // A used-up quota and a file grown past its size limit count as a full disk too.
  return err == ENOSPC || err == EDQUOT || err == EFBIG ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
}

// A file on the PC that cannot be read is a read fault, not a defective sector of the card.
uint32_t readFailure(int err) { return err == EIO ? ERROR_READ_FAULT : errorFromErrno(err, Transfer::Read); }

}  // namespace

std::unique_ptr<FileHandle> FileHandle::createAlways(const std::string& path) {
  // If the name is taken again after the removal, createNew fails instead of opening what is
  // there.
  if (!removePlainFile(path)) return nullptr;
  return createNew(path);
}

std::unique_ptr<FileHandle> FileHandle::createNew(const std::string& path) {
  return openRegular(AT_FDCWD, path, O_RDWR | O_CREAT | O_EXCL);
}

std::unique_ptr<FileHandle> FileHandle::openExisting(const std::string& path, bool writable) {
  return openRegular(AT_FDCWD, path, writable ? O_RDWR : O_RDONLY);
}

std::unique_ptr<FileHandle> FileHandle::openRegular(int folder, const std::string& path, int flags) {
  // O_NOFOLLOW guards the last name of the path only; links in the folders before it are followed.
  // The mode matters only when O_CREAT is among the flags, and the umask reduces it.
  const int fd = openat(folder, path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    setLastErrorFromErrno(errno);
    return nullptr;
  }
  struct stat st{};
  // Tests the open descriptor rather than the name, so the file checked is the file used.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    setLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return std::unique_ptr<FileHandle>(new FileHandle(fd));
}

FileHandle::~FileHandle() { close(m_fd); }

bool FileHandle::readAt(uint64_t offset, void* buffer, uint32_t length, uint32_t& bytesRead) {
  bytesRead = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (bytesRead < length) {
    // After a partial transfer the rest is asked for: if 4096 of 10000 bytes arrive, the next call
    // wants 5904 bytes at offset + 4096.
    const ssize_t n = pread(m_fd, bytes + bytesRead, length - bytesRead, static_cast<off_t>(offset + bytesRead));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      setLastError(readFailure(errno));
      return false;
    }
    // The result is still true here, so callers must compare bytesRead with length to notice a
    // short read.
    if (n == 0) break;  // the end of the file
    bytesRead += static_cast<uint32_t>(n);
  }
  return true;
}

bool FileHandle::writeAt(uint64_t offset, const void* buffer, uint32_t length, uint32_t& bytesWritten) {
  bytesWritten = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (bytesWritten < length) {
    const ssize_t n =
        pwrite(m_fd, bytes + bytesWritten, length - bytesWritten, static_cast<off_t>(offset + bytesWritten));
    if (n < 0 && errno == EINTR) continue;
    // A write that moves no bytes counts as a failure, since repeating it might never end.
    // bytesWritten keeps what was written before.
    if (n <= 0) {
      setLastError(n < 0 ? writeFailure(errno) : ERROR_WRITE_FAULT);
      return false;
    }
    bytesWritten += static_cast<uint32_t>(n);
  }
  return true;
}

bool FileHandle::size(uint64_t& bytes) const {
  struct stat st{};
  if (fstat(m_fd, &st) != 0) {
    setLastErrorFromErrno(errno);
    return false;
  }
  bytes = static_cast<uint64_t>(st.st_size);
  return true;
}

}  // namespace platform
