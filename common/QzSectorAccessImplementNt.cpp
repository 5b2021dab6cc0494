/*
 * Moves sectors between caller buffers and one drive. A transfer takes the sector size from the
 * drive, checks the buffer against it, then positions the disk and reads or writes from there, all
 * under one hold of the lock. Its failure code is kept until the lock is free and then thrown;
 * codes 2 and 21 also set m_gone, after which the geometry getters throw 21. readDefect is built
 * from one-sector ReadSector calls and lets isDefectiveSectorCode decide which failures become
 * zeros.
 */
#include "common/QzSectorAccessImplementNt.h"

#include <cstring>
#include <limits>

#include "common/QzDrive.h"
#include "common/QzException.h"
#include "platform/Disk.h"
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/PerformanceCounter.h"

namespace {

// No single request asks the device for a megabyte or more.
constexpr uint32_t kLargestTransfer = 0x100000;

// A frequency of zero gives 0.0 rather than a division by zero; 25000 ticks at 10000000 a second
// give 0.0025.
double secondsSince(uint64_t before) {
  const uint64_t after = platform::performanceCounter();
  const uint64_t frequency = platform::performanceFrequency();
  return frequency ? static_cast<double>(after - before) / static_cast<double>(frequency) : 0.0;
}

// Positions the disk at the sector; false when the sector's byte offset cannot be reached.
bool positionAt(platform::Disk* disk, uint64_t lba, uint32_t sectorSize) {
  // The division tests for overflow before the product is formed: with 512-byte sectors, sector
  // 2^55 would wrap round to byte 0 and the wrong sector would be read or overwritten.
  if (!disk || (sectorSize && lba > std::numeric_limits<uint64_t>::max() / sectorSize)) return false;
  return disk->setPosition(lba * sectorSize);
}

bool cardHasGone(unsigned long code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_NOT_READY; }

}  // namespace

// The transfers below raise ERROR_SEEK_ON_DEVICE themselves when positioning fails, so readDefect
// also zero-fills a sector that cannot be reached.
bool isDefectiveSectorCode(unsigned long code) {
  return code == ERROR_INVALID_FUNCTION || code == ERROR_INVALID_DATA || code == ERROR_SEEK_ON_DEVICE;
}

QzSectorAccessInterface::QzSectorAccessInterface() = default;
QzSectorAccessInterface::~QzSectorAccessInterface() = default;

QzSectorAccessImplementNt::QzSectorAccessImplementNt(char driveLetter)
    : m_drive(std::make_shared<QzDrive>(driveLetter)) {}

QzSectorAccessImplementNt::~QzSectorAccessImplementNt() = default;

// Taken under the transfer lock, so that a worker still reading sees the card closed, never half closed.
void QzSectorAccessImplementNt::CloseDrive() {
  ZarnCriticalSectionLock guard(m_lock);
  m_drive->CloseDrive();
  m_gone = true;
}

// A card that is closed, or has gone under a transfer, has no geometry any more: what it had when
// it was opened is no answer.
void QzSectorAccessImplementNt::requirePresent() const {
  if (m_gone) QZ_THROW(ERROR_NOT_READY, 47);
}

uint64_t QzSectorAccessImplementNt::available() const {
  requirePresent();
  return m_drive->getTotalSectors();
}
uint32_t QzSectorAccessImplementNt::getNumberOfBytesPerSector() const {
  requirePresent();
  return m_drive->getNumberOfBytesPerSector();
}
uint32_t QzSectorAccessImplementNt::getDefaultNumberOfBytesPerSector() const {
  requirePresent();
  return m_drive->getDefaultNumberOfBytesPerSector();
}
uint32_t QzSectorAccessImplementNt::getNumberOfSectorsPerCluster() const {
  requirePresent();
  return m_drive->getNumberOfSectorsPerCluster();
}
uint64_t QzSectorAccessImplementNt::getTotalClusters() const {
  requirePresent();
  return m_drive->getTotalClusters();
}

uint32_t QzSectorAccessImplementNt::ReadSector(unsigned char* buffer, uint32_t bufferLength, uint64_t lba,
                                               uint32_t count, double* seconds) {
  if (!buffer) QZ_THROW(ERROR_INVALID_PARAMETER, 109);
  // Asked of the drive directly, not through the getter that checks m_gone: the flag alone does
  // not stop a transfer, a null disk handle does.
  const uint32_t sectorSize = m_drive->getNumberOfBytesPerSector();
  // Computed in 64 bits so that a large count cannot wrap past the length check; once that check
  // passes, the value also fits the 32-bit remaining.
  const uint64_t wanted = static_cast<uint64_t>(count) * sectorSize;
  if (wanted > bufferLength) QZ_THROW(ERROR_INVALID_PARAMETER, 112);
  if (seconds) *seconds = 0;

  // The disk has a single position, so positioning and every read that follows must share one hold
  // of the lock, or another thread could move it in between. It is released by hand, so any exit
  // added before the Unlock below must release it too.
  m_lock.Lock();
  platform::Disk* disk = m_drive->getPhysicalDeviceHandle();
  uint64_t started = platform::performanceCounter();
  if (!positionAt(disk, lba, sectorSize)) {
    m_lock.Unlock();
    if (!disk) QZ_THROW(ERROR_NOT_READY, 133);  // the card was closed under a reader
    QZ_THROW(ERROR_SEEK_ON_DEVICE, 133);
  }
  const double positioning = secondsSince(started);

  started = platform::performanceCounter();
  uint32_t total = 0;
  uint32_t remaining = static_cast<uint32_t>(wanted);
  bool succeeded = true;
  while (remaining != 0) {
    // Stopping one sector short of the limit keeps requests in whole sectors: 2 MiB in 512-byte
    // sectors goes out as 1048064, 1048064 and 1024 bytes.
    const uint32_t chunk = remaining >= kLargestTransfer ? kLargestTransfer - sectorSize : remaining;
    uint32_t got = 0;
    succeeded = disk->read(buffer + total, chunk, got);
    // A successful read of no bytes must end the loop, since remaining would never shrink; the
    // caller then gets a short count.
    if (!succeeded || got == 0) break;
    total += got;
    remaining -= got;
  }
  // Fetched before the Unlock, because later platform calls may replace the thread's last error.
  const uint32_t failure = succeeded ? ERROR_SUCCESS : platform::lastError();
  m_lock.Unlock();
  if (seconds) *seconds = positioning + secondsSince(started);

  // Running into the end of the device is no failure: the bytes read before it are returned. Other
  // failures throw, even when earlier chunks have already filled part of the buffer.
  if (succeeded || failure == ERROR_HANDLE_EOF) return total;
  if (cardHasGone(failure)) m_gone = true;
  QZ_THROW(failure, 178);
}

uint32_t QzSectorAccessImplementNt::readDefect(unsigned char* buffer, uint32_t bufferLength, uint64_t lba,
                                               uint32_t count) {
  if (!buffer) QZ_THROW(ERROR_INVALID_PARAMETER, 200);
  const uint32_t sectorSize = m_drive->getNumberOfBytesPerSector();
  if (static_cast<uint64_t>(count) * sectorSize > bufferLength) QZ_THROW(ERROR_INVALID_PARAMETER, 203);
  uint32_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char* sector = buffer + static_cast<size_t>(i) * sectorSize;
    try {
      // Each sector takes and frees the lock on its own, so other transfers may run between two
      // sectors.
      total += ReadSector(sector, sectorSize, lba + i, 1, nullptr);
    } catch (const QzIOException& error) {
      if (!isDefectiveSectorCode(error.getErrorCode())) throw;
      std::memset(sector, 0, sectorSize);
    }
  }
  // Sectors keep their place in the buffer, but the sum skips defective ones: three 512-byte
  // sectors with the middle one defective return 1024, with the third still at offset 1024.
  return total;
}

uint32_t QzSectorAccessImplementNt::WriteSector(const unsigned char* buffer, uint32_t byteCount, uint64_t lba,
                                                uint32_t count, double* seconds) {
  if (seconds) *seconds = 0;
  if (!buffer) QZ_THROW(ERROR_INVALID_PARAMETER, 250);
  const uint32_t sectorSize = m_drive->getNumberOfBytesPerSector();
  // Only an upper bound: fewer bytes than count sectors hold are accepted, and byteCount alone
  // sets the size of the write.
  if (byteCount > static_cast<uint64_t>(count) * sectorSize) QZ_THROW(ERROR_INVALID_PARAMETER, 253);

  m_lock.Lock();
  platform::Disk* disk = m_drive->getPhysicalDeviceHandle();
  uint64_t started = platform::performanceCounter();
  if (!positionAt(disk, lba, sectorSize)) {
    m_lock.Unlock();
    if (!disk) QZ_THROW(ERROR_NOT_READY, 271);
    QZ_THROW(ERROR_SEEK_ON_DEVICE, 271);
  }
  const double positioning = secondsSince(started);
  started = platform::performanceCounter();
  uint32_t written = 0;
  const bool succeeded = disk->write(buffer, byteCount, written);
  const uint32_t failure = succeeded ? ERROR_SUCCESS : platform::lastError();
  m_lock.Unlock();
  if (seconds) *seconds = positioning + secondsSince(started);

  // After a success failure is ERROR_SUCCESS, which leaves the flag alone.
  if (cardHasGone(failure)) m_gone = true;
  if (!succeeded) QZ_THROW(failure, 290);
  return written;
}
