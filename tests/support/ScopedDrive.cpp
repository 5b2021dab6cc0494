/*
 * Attaches a drive entry in the constructors and detaches it by its letter in the destructor. The
 * two free functions build entries for the second constructor; memoryDrive wraps its bytes in a
 * card and passes that on to providedDrive.
 */
#include "tests/support/ScopedDrive.h"

namespace testsupport {

ScopedDrive::ScopedDrive(char letter, const std::string& imagePath, std::vector<platform::SectorFault> faults,
                         uint32_t sectorSize)
    : m_letter(letter) {
  platform::DriveEntry drive;
  drive.letter = letter;
  // The image stands for the volume and the whole disk alike.
  drive.volumePath = drive.diskPath = imagePath;
  drive.image = true;
  drive.sectorSize = sectorSize;
  drive.faults = std::move(faults);
  platform::attachDrive(std::move(drive));
}

// The letter is copied before the body moves the entry away.
ScopedDrive::ScopedDrive(platform::DriveEntry drive) : m_letter(drive.letter) { platform::attachDrive(std::move(drive)); }

ScopedDrive::~ScopedDrive() { platform::detachDrive(m_letter); }

platform::DriveEntry memoryDrive(char letter, std::vector<uint8_t> bytes, uint32_t sectorSize) {
  auto card = std::make_shared<platform::MemoryCard>();
  card->bytes = std::move(bytes);
  card->sectorSize = sectorSize;
  return providedDrive(letter, std::move(card));
}

platform::DriveEntry providedDrive(char letter, std::shared_ptr<platform::ProvidedDisk> disk) {
  platform::DriveEntry drive;
  drive.letter = letter;
  drive.image = true;
  drive.provided = std::move(disk);
  return drive;
}

}  // namespace testsupport
