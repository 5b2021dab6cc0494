// Block devices and image files behind the Disk interface.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Disk.h"
#include "ErrorCodes.h"
#include "LastError.h"

namespace platform {

namespace {

constexpr uint32_t kDefaultSectorSize = 512;
constexpr size_t kDirectAlignment = 4096;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// A disk over one open descriptor, which it owns and closes. An image file is transferred straight
// to or from the caller's buffer; a block device goes through one bounce buffer shared by reads
// and writes, so two calls must not run at once on the same object.
class PosixDisk final : public Disk {
 public:
  PosixDisk(int fd, std::string path, bool blockDevice, uint64_t length, uint32_t sectorSize)
      : m_fd(fd), m_path(std::move(path)), m_blockDevice(blockDevice), m_length(length), m_sectorSize(sectorSize) {
    struct stat st{};
    // Kept so that deviceHasGone can tell the device opened here from another that later takes the
    // same path.
    if (fstat(m_fd, &st) == 0) m_rdev = st.st_rdev;
  }
  ~PosixDisk() override { close(m_fd); }

  uint64_t length() const override { return m_length; }
  uint32_t sectorSize() const override { return m_sectorSize; }

  bool readAt(uint64_t offset, void* buffer, uint32_t length, uint32_t& bytesRead) override {
    bytesRead = 0;
    if (!m_blockDevice) return transfer(offset, buffer, length, bytesRead, Transfer::Read);
    // Unbuffered device I/O wants aligned memory: go through a bounce buffer.
    char* bounce = bounceBuffer(length);
    if (!bounce) return false;
    if (!transfer(offset, bounce, length, bytesRead, Transfer::Read)) return false;
    // Only the bytes that arrived are copied; at the end of the disk these are fewer than length,
    // and the read still succeeds.
    std::memcpy(buffer, bounce, bytesRead);
    return true;
  }

  bool writeAt(uint64_t offset, const void* buffer, uint32_t length, uint32_t& bytesWritten) override {
    bytesWritten = 0;
    if (!m_blockDevice)
      return transfer(offset, const_cast<void*>(buffer), length, bytesWritten, Transfer::Write);
    char* bounce = bounceBuffer(length);
    if (!bounce) return false;
    std::memcpy(bounce, buffer, length);
    return transfer(offset, bounce, length, bytesWritten, Transfer::Write);
  }

 private:
  // Continues from done, which the callers set to 0, until length bytes are moved. One call may
  // move less than asked: with length 8192 and 4096 done, the next starts at offset + 4096.
  // Reaching the end of the disk is a success with a short count.
  bool transfer(uint64_t offset, void* buffer, uint32_t length, uint32_t& done, Transfer direction) {
    char* cursor = static_cast<char*>(buffer);
    while (done < length) {
      const auto position = static_cast<off_t>(offset + done);
      const ssize_t n = direction == Transfer::Read ? pread(m_fd, cursor + done, length - done, position)
                                                    : pwrite(m_fd, cursor + done, length - done, position);
      if (n < 0) {
        if (errno == EINTR) continue;
        return failWith(errno, direction);
      }
      if (n == 0) break;  // end of the disk
      done += static_cast<uint32_t>(n);
    }
    return true;
  }

  // Returns false so that a caller can return it directly. EIO on a read becomes ERROR_NOT_READY
  // only when the device has gone; otherwise the code translated from errno stands.
  bool failWith(int err, Transfer direction) {
    uint32_t code = errorFromErrno(err, direction);
    if (err == EIO && direction == Transfer::Read && deviceHasGone()) code = ERROR_NOT_READY;
    setLastError(code);
    return false;
  }

  // A card pulled from its reader takes its device node with it (or gives it to another disk).
  bool deviceHasGone() const {
    struct stat st{};
    return stat(m_path.c_str(), &st) != 0 || st.st_rdev != m_rdev;
  }

  // Rounds the size up to whole 4096-byte units: 1 needs 4096, 4097 needs 8192. The buffer grows
  // but never shrinks, and growing frees the old one without copying, so a pointer from an earlier
  // call must not be kept.
  char* bounceBuffer(uint32_t length) {
    const size_t needed = (length + kDirectAlignment - 1) / kDirectAlignment * kDirectAlignment;
    if (needed > m_bounceSize) {
      void* memory = nullptr;
      if (posix_memalign(&memory, kDirectAlignment, needed) != 0) {
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      m_bounce.reset(memory);
      m_bounceSize = needed;
    }
    return static_cast<char*>(m_bounce.get());
  }

  int m_fd;
  std::string m_path;
  bool m_blockDevice;
  uint64_t m_length;
  uint32_t m_sectorSize;
  dev_t m_rdev = 0;
  std::unique_ptr<void, FreeDeleter> m_bounce;
  size_t m_bounceSize = 0;
};

bool isCardFileType(mode_t mode) { return S_ISBLK(mode) || S_ISREG(mode); }

int openWithFallback(const std::string& path, int flags, bool writable, bool& blockDevice) {
  if (writable) {
    const int fd = openCardFile(path, flags | O_RDWR, blockDevice);
    // Only denied access leads on to the read-only attempt; another failure returns at once with
    // its last error intact.
    if (fd >= 0 || lastError() != ERROR_ACCESS_DENIED) return fd;
  }
  return openCardFile(path, flags | O_RDONLY, blockDevice);  // a write-protected card opens read-only
}

}  // namespace

// The type is asked before the open, which a FIFO would block and a socket refuse, and again of
// what was opened, in case the name was swapped meanwhile.
int openCardFile(const std::string& path, int flags, bool& blockDevice) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) {
    setLastErrorFromErrno(errno);
    return -1;
  }
  if (!isCardFileType(st.st_mode)) {
    setLastError(ERROR_BAD_DEVICE);
    return -1;
  }
  // O_NONBLOCK keeps the open from waiting if the name has become a FIFO since the check; it is
  // taken off below once the type is confirmed.
  const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    setLastErrorFromErrno(errno);
    return -1;
  }
  if (fstat(fd, &st) != 0 || !isCardFileType(st.st_mode)) {
    close(fd);
    setLastError(ERROR_BAD_DEVICE);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  blockDevice = S_ISBLK(st.st_mode);
  return fd;
}

std::unique_ptr<Disk> openDiskFile(const std::string& path, const DiskOpenOptions& options) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) {
    setLastErrorFromErrno(errno);
    return nullptr;
  }
  bool blockDevice = S_ISBLK(st.st_mode);
  // O_DIRECT bypasses the page cache for block devices, and is why PosixDisk aligns its buffer for
  // them.
  const int fd = openWithFallback(path, blockDevice ? O_DIRECT : 0, options.writable, blockDevice);
  if (fd < 0) return nullptr;
  if (fstat(fd, &st) != 0) {
    setLastErrorFromErrno(errno);
    close(fd);
    return nullptr;
  }
  uint64_t length = static_cast<uint64_t>(st.st_size);
  uint32_t sectorSize = options.sectorSize ? options.sectorSize : kDefaultSectorSize;
  if (blockDevice) {
    int logicalSector = 0;
    // st_size does not give a block device's length, so the kernel is asked. A sector size in the
    // options wins over both the kernel's answer and the default of 512.
    if (ioctl(fd, BLKGETSIZE64, &length) != 0 || ioctl(fd, BLKSSZGET, &logicalSector) != 0) {
      setLastErrorFromErrno(errno);
      close(fd);
      return nullptr;
    }
    if (!options.sectorSize) sectorSize = static_cast<uint32_t>(logicalSector);
  }
  return std::make_unique<PosixDisk>(fd, path, blockDevice, length, sectorSize);
}

}  // namespace platform
