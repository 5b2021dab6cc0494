#pragma once
// What the drive page learns of the drives: which letters are present, which kind of drive each is,
// the name it is shown by, and its capacity, all without taking the drive from anyone. The program's
// catalog asks the system; tests give one of their own.
#include <cstdint>
#include <string>

enum class DriveKind { Other, Removable, Fixed };

class DriveCatalogInterface {
 public:
  virtual ~DriveCatalogInterface() = default;

  // Whether the fixed disks get letters too ("HDD Mode").
  virtual void ListFixedDisks(bool listed) = 0;
  // Bit i is set for every drive 'A' + i that is present.
  virtual uint32_t GetLogicalDrives() = 0;
  virtual DriveKind GetDriveKind(char letter) = 0;
  // The name the drive is shown by, ending in its letter as "(E:)"; empty when it has none.
  virtual std::string GetDisplayName(char letter) = 0;
  // The capacity in bytes, read without locking or unmounting anything. Throws QzIOException: 21
  // when no medium is in the drive.
  virtual uint64_t GetCapacity(char letter) = 0;
};

// The system's drives: the drive letters of the platform and its read-only probe of their devices.
DriveCatalogInterface& SystemDriveCatalog();
