/*
 * Keeps the file position on top of the positioned transfers that each kind of disk supplies.
 */
#include "Disk.h"

#include <cstdint>
#include <limits>

#include "ErrorCodes.h"
#include "LastError.h"

namespace platform {

bool Disk::setPosition(uint64_t offset) {
  // Offsets must fit a signed 64-bit file offset; a refused one leaves the position unchanged.
  if (offset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    setLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  m_position = offset;
  return true;
}

bool Disk::read(void* buffer, uint32_t length, uint32_t& bytesRead) {
  if (!readAt(m_position, buffer, length, bytesRead)) return false;
  // A short transfer advances by the bytes moved, a failed one not at all.
  m_position += bytesRead;
  return true;
}

bool Disk::write(const void* buffer, uint32_t length, uint32_t& bytesWritten) {
  if (!writeAt(m_position, buffer, length, bytesWritten)) return false;
  m_position += bytesWritten;
  return true;
}

}  // namespace platform
