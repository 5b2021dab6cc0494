/*
 * Opens a card in a fixed chain of steps run by the constructor, each storing what later steps or
 * the getters need, and throwing QzIOException where a step fails. The volume is held locked while
 * the physical disk is open. Sector and cluster counts are not stored but derived on request from
 * the disk length, the sector size and the cluster size.
 */
#include "common/QzDriveImplementNt.h"

#include <cctype>

#include "common/QzException.h"
#include "platform/Disk.h"
#include "platform/Drives.h"
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/Volume.h"

QzDriveInterface::QzDriveInterface() = default;
QzDriveInterface::~QzDriveInterface() = default;

// The order matters: the disk is opened by the device number read from the volume, the lock and
// dismount need the opened volume, and the geometry needs the opened disk. If a step throws, the
// destructor does not run; the shared pointers already set release what they hold.
QzDriveImplementNt::QzDriveImplementNt(char driveLetter) : m_driveLetter(driveLetter) {
  checkDrivePresent();
  queryDeviceNumber();
  queryClusterSize();
  openVolume();
  lockVolume();
  dismountVolume();
  openPhysicalDrive();
  queryDiskGeometry();
}

QzDriveImplementNt::~QzDriveImplementNt() { CloseDrive(); }

void QzDriveImplementNt::checkDrivePresent() const {
  const int upper = std::toupper(static_cast<unsigned char>(m_driveLetter));
  if (upper < 'A' || upper > 'Z') QZ_THROW(ERROR_NOT_READY, 48);
  // Bit 0 stands for A, so E is tested with bit 4.
  if (!(platform::logicalDriveMask() & (1u << (upper - 'A')))) QZ_THROW(ERROR_NOT_READY, 48);
}

void QzDriveImplementNt::queryDeviceNumber() {
  // This volume serves only to read the number and is let go on return; openVolume opens the one
  // that is kept.
  const auto volume = platform::Volume::open(m_driveLetter);
  if (!volume) QZ_THROW(platform::lastError(), 407);
  m_deviceNumber = volume->deviceNumber();
}

void QzDriveImplementNt::queryClusterSize() {
  uint32_t bytes = 0;
  if (!platform::queryClusterSize(m_driveLetter, bytes)) QZ_THROW(platform::lastError(), 332);
  m_bytesPerCluster = bytes;
}

void QzDriveImplementNt::openVolume() {
  m_volume = platform::Volume::open(m_driveLetter);
  if (!m_volume) QZ_THROW(platform::lastError(), 407);
}

void QzDriveImplementNt::lockVolume() {
  // Thrown without QZ_THROW because the volume supplies its own text for the failure, which that
  // macro cannot carry.
  if (!m_volume->lock())
    throw QzIOException(platform::lastError(), m_volume->lockFailureText().c_str(), __FILE__, 500);
}

void QzDriveImplementNt::dismountVolume() {
  if (!m_volume->dismount()) QZ_THROW(platform::lastError(), 550);
}

void QzDriveImplementNt::openPhysicalDrive() {
  m_physicalDisk = platform::openPhysicalDisk(m_deviceNumber);
  if (!m_physicalDisk) QZ_THROW(platform::lastError(), 439);
}

void QzDriveImplementNt::queryDiskGeometry() {
  m_physicalCapacity = m_physicalDisk->length();
  m_bytesPerSector = m_physicalDisk->sectorSize();
}

// May be called again, as the destructor does after an explicit close: a released disk and volume
// are skipped. After a failed unlock the volume is kept, so a later call tries once more.
void QzDriveImplementNt::CloseDrive() {
  m_physicalDisk.reset();
  if (m_volume && !m_volume->unlock()) return;  // the volume is still closed by the destructor
  m_volume.reset();
}

// Goes by the disk length read while opening, so a disk of length 0 counts as not ready.
int QzDriveImplementNt::isReady() const { return m_physicalCapacity != 0 ? 1 : 0; }
char QzDriveImplementNt::getDriveLetter() const { return m_driveLetter; }
uint32_t QzDriveImplementNt::getDeviceNumber() const { return m_deviceNumber; }
platform::Disk* QzDriveImplementNt::getPhysicalDeviceHandle() const { return m_physicalDisk.get(); }

// Counts the whole physical disk, not just the volume: 4 GiB with 512-byte sectors gives 8388608.
uint64_t QzDriveImplementNt::getTotalSectors() const {
  const uint32_t bytesPerSector = getNumberOfBytesPerSector();
  return bytesPerSector ? getPhysicalDeviceCapacity() / bytesPerSector : 0;
}

// Also spans the whole disk: 8388608 sectors at 64 per cluster give 131072 clusters.
uint64_t QzDriveImplementNt::getTotalClusters() const {
  const uint32_t sectorsPerCluster = getNumberOfSectorsPerCluster();
  return sectorsPerCluster ? getTotalSectors() / sectorsPerCluster : 0;
}

uint32_t QzDriveImplementNt::getNumberOfBytesPerSector() const { return m_bytesPerSector; }

// Any sector size other than 2048, 4096 included, is answered with 512.
uint32_t QzDriveImplementNt::getDefaultNumberOfBytesPerSector() const {
  return getNumberOfBytesPerSector() == 2048 ? 2048 : 512;
}

// A cluster of 32768 bytes with 512-byte sectors gives 64; an unknown sector size gives 0 instead
// of a division by zero.
uint32_t QzDriveImplementNt::getNumberOfSectorsPerCluster() const {
  const uint32_t bytesPerSector = getNumberOfBytesPerSector();
  return bytesPerSector ? m_bytesPerCluster / bytesPerSector : 0;
}

uint64_t QzDriveImplementNt::getLogicalDriveCapacity() const { return platform::volumeCapacity(m_driveLetter); }
uint64_t QzDriveImplementNt::getPhysicalDeviceCapacity() const { return m_physicalCapacity; }
