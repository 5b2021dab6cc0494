#pragma once
// A file of the PC's own (a work archive, a restored or saved file), opened as CreateFile opens one:
// created anew or opened as it is, with positioned reads and writes. Links are never followed, so a
// name planted in a folder cannot redirect a write. A call that fails answers false (or null) with
// lastError() set to a Windows code: a full disk is 112, any other failed write 29.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class Folder;

class FileHandle {
 public:
  // A new file, readable and writable, in place of a plain file of that name, which is removed first
  // (a hard link to a file elsewhere is unlinked, never written through); a link, a folder or a
  // device of that name is refused and left as it is.
  static std::unique_ptr<FileHandle> createAlways(const std::string& path);
  // A new file, readable and writable; a name that exists already fails with ERROR_FILE_EXISTS.
  static std::unique_ptr<FileHandle> createNew(const std::string& path);
  // An existing file as it is.
  static std::unique_ptr<FileHandle> openExisting(const std::string& path, bool writable);

  ~FileHandle();
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  // Transfer all of length unless the file ends (reads) or the transfer fails.
  bool readAt(uint64_t offset, void* buffer, uint32_t length, uint32_t& bytesRead);
  bool writeAt(uint64_t offset, const void* buffer, uint32_t length, uint32_t& bytesWritten);
  bool size(uint64_t& bytes) const;

 private:
  friend class Folder;
  explicit FileHandle(int fd) : m_fd(fd) {}
  // Opened relative to a folder's descriptor (AT_FDCWD for the current one), never through a link.
  static std::unique_ptr<FileHandle> openRegular(int folder, const std::string& path, int flags);

  int m_fd;
};

}  // namespace platform
