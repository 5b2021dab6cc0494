#pragma once
// An opened disk, partition or image file: whole-sector transfers at a file position, answering as
// ReadFile and WriteFile do on a raw device. A call that fails answers false with lastError() set;
// a read at the end of the disk succeeds with 0 bytes.
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class Disk {
 public:
  virtual ~Disk() = default;

  virtual uint64_t length() const = 0;
  virtual uint32_t sectorSize() const = 0;

  // Positioned transfers; they leave the file position alone.
  virtual bool readAt(uint64_t offset, void* buffer, uint32_t length, uint32_t& bytesRead) = 0;
  virtual bool writeAt(uint64_t offset, const void* buffer, uint32_t length, uint32_t& bytesWritten) = 0;

  // The file position and the transfers at it, which advance it.
  bool setPosition(uint64_t offset);
  bool read(void* buffer, uint32_t length, uint32_t& bytesRead);
  bool write(const void* buffer, uint32_t length, uint32_t& bytesWritten);

 private:
  uint64_t m_position = 0;
};

struct DiskOpenOptions {
  bool writable = true;     // falls back to read-only where the device refuses writing
  uint32_t sectorSize = 0;  // 0: the device's own (512 for a file)
};

// Opens a block device (unbuffered, so that a defective sector fails alone) or an image file.
// Null with lastError() set when it cannot be opened.
std::unique_ptr<Disk> openDiskFile(const std::string& path, const DiskOpenOptions& options);

// Opens the block device or image file behind a drive with the open flags given, without waiting:
// anything else (a FIFO, a character device, a folder, a socket) would block the open or the reads,
// or is no card, and fails at once with ERROR_BAD_DEVICE. -1 with lastError() set on failure.
int openCardFile(const std::string& path, int flags, bool& blockDevice);

}  // namespace platform
