/*
 * Answers the drive page's questions from the platform layer, looking the drive up afresh at each
 * call. ListFixedDisks has to precede GetLogicalDrives for its choice to show in the mask.
 */
#include "app/pages/DriveCatalog.h"

#include "common/QzException.h"
#include "platform/DriveProbe.h"
#include "platform/Drives.h"
#include "platform/LastError.h"

namespace {

class SystemDrives : public DriveCatalogInterface {
 public:
  void ListFixedDisks(bool listed) override { platform::setFixedDisksListed(listed); }

  uint32_t GetLogicalDrives() override { return platform::logicalDriveMask(); }

  DriveKind GetDriveKind(char letter) override {
    const auto drive = platform::findDrive(letter);
    // A drive can go away after the mask was read; Other makes the page leave it out.
    if (!drive) return DriveKind::Other;
    return drive->removable ? DriveKind::Removable : DriveKind::Fixed;
  }

  std::string GetDisplayName(char letter) override {
    const auto drive = platform::findDrive(letter);
    return drive ? platform::driveDisplayName(*drive) : std::string();
  }

  uint64_t GetCapacity(char letter) override {
    uint64_t bytes = 0;
    // The platform's error code travels in the exception, which lets the page tell an empty drive
    // from other failures.
    if (!platform::probeDeviceCapacity(letter, bytes)) QZ_THROW(platform::lastError(), 29);
    return bytes;
  }
};

}  // namespace

DriveCatalogInterface& SystemDriveCatalog() {
  static SystemDrives drives;
  return drives;
}
