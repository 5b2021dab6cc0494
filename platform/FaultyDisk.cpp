/*
 * Wraps a disk so that chosen sector ranges fail to read, while other transfers pass through to
 * the inner disk. A read that meets a fault with a vanishing code stores that code, and from then
 * on both reads and writes fail with it before reaching the inner disk. Length and sector size are
 * still answered by the inner disk.
 */
#include "FaultyDisk.h"

#include <atomic>

#include "ErrorCodes.h"
#include "LastError.h"

namespace platform {

namespace {

class FaultyDisk final : public Disk {
 public:
  FaultyDisk(std::unique_ptr<Disk> inner, std::vector<SectorFault> faults)
      : m_inner(std::move(inner)), m_faults(std::move(faults)) {}

  uint64_t length() const override { return m_inner->length(); }
  uint32_t sectorSize() const override { return m_inner->sectorSize(); }

  bool readAt(uint64_t offset, void* buffer, uint32_t length, uint32_t& bytesRead) override {
    bytesRead = 0;
    if (failIfGone()) return false;
    // An empty read touches no sector, and at offset 0 the end computed below would wrap around.
    if (length) {
      const uint64_t first = offset / sectorSize();
      // The last sector is inclusive: with 512-byte sectors, 100 bytes at offset 1000 touch
      // sectors 1 to 2 (1099 / 512).
      const uint64_t last = (offset + length - 1) / sectorSize();
      for (const SectorFault& fault : m_faults) {
        // Both ranges are inclusive. When several faults overlap the read, the first in the list
        // decides the code.
        if (fault.last < first || fault.first > last) continue;
        if (faultMakesCardVanish(fault.code)) m_goneCode = fault.code;
        setLastError(fault.code);
        return false;
      }
    }
    return m_inner->readAt(offset, buffer, length, bytesRead);
  }

  bool writeAt(uint64_t offset, const void* buffer, uint32_t length, uint32_t& bytesWritten) override {
    bytesWritten = 0;
    if (failIfGone()) return false;
    return m_inner->writeAt(offset, buffer, length, bytesWritten);
  }

 private:
  bool failIfGone() {
    // Read once, so that the code tested is the code reported; 0 means the card is still there.
    const uint32_t code = m_goneCode;
    if (!code) return false;
    setLastError(code);
    return true;
  }

  std::unique_ptr<Disk> m_inner;
  std::vector<SectorFault> m_faults;
  std::atomic<uint32_t> m_goneCode{0};
};

}  // namespace

bool faultMakesCardVanish(uint32_t code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_NOT_READY; }

std::unique_ptr<Disk> withFaults(std::unique_ptr<Disk> disk, std::vector<SectorFault> faults) {
  if (faults.empty()) return disk;
  return std::make_unique<FaultyDisk>(std::move(disk), std::move(faults));
}

}  // namespace platform
