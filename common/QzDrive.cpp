/*
 * Passes each query on to one shared QzDriveImplementNt, which does all the opening, locking and
 * arithmetic. Copies of a QzDrive hold the same object, so what one does to the drive the others
 * see.
 */
#include "common/QzDrive.h"

#include "common/QzDriveImplementNt.h"

// Opens and locks the drive at once; a failure leaves as a QzIOException and no handle comes into
// being.
QzDrive::QzDrive(char driveLetter) : m_drive(std::make_shared<QzDriveImplementNt>(driveLetter)) {}
QzDrive::~QzDrive() = default;

int QzDrive::isReady() const { return m_drive->isReady(); }
// Closes the drive for every copy, not just for this handle.
void QzDrive::CloseDrive() const { m_drive->CloseDrive(); }
char QzDrive::getDriveLetter() const { return m_drive->getDriveLetter(); }
uint32_t QzDrive::getDeviceNumber() const { return m_drive->getDeviceNumber(); }
uint32_t QzDrive::getNumberOfBytesPerSector() const { return m_drive->getNumberOfBytesPerSector(); }
uint32_t QzDrive::getDefaultNumberOfBytesPerSector() const { return m_drive->getDefaultNumberOfBytesPerSector(); }
uint32_t QzDrive::getNumberOfSectorsPerCluster() const { return m_drive->getNumberOfSectorsPerCluster(); }
uint64_t QzDrive::getTotalSectors() const { return m_drive->getTotalSectors(); }
uint64_t QzDrive::getTotalClusters() const { return m_drive->getTotalClusters(); }
// Borrowed from the shared drive: the pointer must not be used after CloseDrive.
platform::Disk* QzDrive::getPhysicalDeviceHandle() const { return m_drive->getPhysicalDeviceHandle(); }
uint64_t QzDrive::getLogicalDriveCapacity() const { return m_drive->getLogicalDriveCapacity(); }
uint64_t QzDrive::getPhysicalDeviceCapacity() const { return m_drive->getPhysicalDeviceCapacity(); }
