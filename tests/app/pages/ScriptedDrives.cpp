/*
 * Answers a page's questions about drives from the list a test fills in, looking letters up
 * through Find, with a fallback for a letter that is not listed.
 */
#include "tests/app/pages/ScriptedDrives.h"

#include "common/QzException.h"

uint32_t ScriptedDrives::GetLogicalDrives() {
  ++m_nListings;
  uint32_t mask = 0;
  // Bit 0 is 'A', so drives E and G give 0x50. Letters must be capitals, or the shift leaves the
  // mask's range.
  for (const ScriptedDrive& drive : m_drives) mask |= 1u << (drive.letter - 'A');
  return mask;
}

DriveKind ScriptedDrives::GetDriveKind(char letter) {
  const ScriptedDrive* drive = Find(letter);
  return drive ? drive->kind : DriveKind::Other;
}

std::string ScriptedDrives::GetDisplayName(char letter) {
  const ScriptedDrive* drive = Find(letter);
  return drive ? drive->name : std::string();
}

uint64_t ScriptedDrives::GetCapacity(char letter) {
  const ScriptedDrive* drive = Find(letter);
  // An unlisted letter fails like an unreadable drive, instead of reporting a capacity of 0.
  if (!drive) throw QzIOException(21, "ScriptedDrives", 1);
  if (drive->error) throw QzIOException(drive->error, "ScriptedDrives", 2);
  return drive->bytes;
}

const ScriptedDrive* ScriptedDrives::Find(char letter) const {
  for (const ScriptedDrive& drive : m_drives) {
    if (drive.letter == letter) return &drive;
  }
  return nullptr;
}
