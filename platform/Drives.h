#pragma once
// Drive letters for cards. Linux has none, so the layer gives them: the removable disks it finds
// (and, with fixed disks listed, the others) get letters from D: in a stable order, and a drive table
// file adds image files or devices under letters of its own choosing, with overrides and injected faults.
//
// The table is the file named by HALVOMEND_DRIVES, else drives in the user's configuration folder
// (halvomend/drives), one drive a line:
//   E: /path/card.img [sector=2048] [cluster=32768] [label=NAME] [fail=FIRST[-LAST]:CODE]...
// sector= is 512, 1024, 2048 or 4096, cluster= a power of two from 512 bytes to 32 MiB. A table that
// others than its owner can write, or that belongs to someone else, is refused; a line it cannot
// take is told on standard error and left out.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DiskSpace.h"
#include "FaultyDisk.h"
#include "MemoryCard.h"

namespace platform {

struct DriveEntry {
  char letter = 0;          // upper case
  std::string volumePath;   // the partition the letter names, or the image file
  std::string diskPath;     // the whole disk that holds it, or the image file
  bool image = false;       // an image file (or a card in memory) rather than a device
  bool removable = true;
  std::string label;
  uint32_t sectorSize = 0;   // override; 0 = the device's own
  uint32_t clusterSize = 0;  // override; 0 = found out
  std::vector<SectorFault> faults;
  std::shared_ptr<ProvidedDisk> provided;  // a disk of the program's own instead of a file
  std::optional<DiskSpace> space;          // what its file system reports, for a disk of the program's own
};

// Bit (letter - 'A') is set for every drive that is present.
uint32_t logicalDriveMask();

std::optional<DriveEntry> findDrive(char letter);
std::vector<DriveEntry> listDrives();

// "LABEL (E:)"
std::string driveDisplayName(const DriveEntry& drive);

// Whether the fixed disks get letters too ("HDD Mode").
void setFixedDisksListed(bool listed);

// Drives set up by the program itself, ahead of the table (tests and fuzzing).
void attachDrive(DriveEntry drive);
void detachDrive(char letter);

// Parses a drive table's text. A line that cannot be read, or that asks for a sector or cluster size
// no card has, is left out, and named with the reason in refused ("line 3: ...").
std::vector<DriveEntry> parseDriveTable(const std::string& text, std::vector<std::string>* refused = nullptr);

}  // namespace platform
