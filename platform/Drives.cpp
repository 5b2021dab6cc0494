/*
 * Builds the drive list afresh for every question by merging three sources: drives attached by the
 * program, then the table, then the scanned disks. The first source to claim a letter keeps it.
 * Lookup and mask work on that list and pass over drives whose volume does not exist, while the
 * full list keeps them and their letters. The attached drives are shared state under a mutex; the
 * fixed-disk switch is an atomic that the next listing reads.
 */
#include "Drives.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "BlockDevices.h"
#include "DriveTable.h"

namespace platform {

namespace {

constexpr char kFirstCardLetter = 'D';

std::atomic<bool> g_fixedDisksListed{false};
std::mutex g_attachedMutex;
std::vector<DriveEntry> g_attached;

// Holds for 'A' to 'Z' only: 'D' gives bit 3, the value 8.
uint32_t letterBit(char letter) { return 1u << (letter - 'A'); }

bool isLetter(char letter) { return letter >= 'A' && letter <= 'Z'; }

bool isPresent(const DriveEntry& drive) {
  if (drive.provided) return true;
  struct stat st{};
  return stat(drive.volumePath.c_str(), &st) == 0;
}

void addUnlessTaken(std::vector<DriveEntry>& drives, uint32_t& taken, DriveEntry drive) {
  // The letter is checked first because letterBit could shift out of range for anything else.
  if (!isLetter(drive.letter) || (taken & letterBit(drive.letter))) return;
  taken |= letterBit(drive.letter);
  drives.push_back(std::move(drive));
}

DriveEntry entryFor(const BlockVolume& volume, char letter) {
  DriveEntry drive;
  drive.letter = letter;
  drive.volumePath = "/dev/" + volume.volumeName;
  drive.diskPath = "/dev/" + volume.diskName;
  drive.removable = volume.removable;
  drive.label = blockVolumeLabel(volume);
  return drive;
}

}  // namespace

std::vector<DriveEntry> listDrives() {
  std::vector<DriveEntry> drives;
  uint32_t taken = 0;
  {
    std::lock_guard<std::mutex> guard(g_attachedMutex);
    for (const DriveEntry& drive : g_attached) addUnlessTaken(drives, taken, drive);
  }
  for (DriveEntry& drive : readDriveTable()) addUnlessTaken(drives, taken, std::move(drive));
  char next = kFirstCardLetter;
  // With D and F taken, three volumes get E, G and H; once Z is passed, the remaining volumes are
  // left out.
  for (const BlockVolume& volume : scanBlockVolumes(g_fixedDisksListed)) {
    while (next <= 'Z' && (taken & letterBit(next))) ++next;
    if (next > 'Z') break;
    addUnlessTaken(drives, taken, entryFor(volume, next));
  }
  std::sort(drives.begin(), drives.end(), [](const DriveEntry& a, const DriveEntry& b) { return a.letter < b.letter; });
  return drives;
}

uint32_t logicalDriveMask() {
  uint32_t mask = 0;
  for (const DriveEntry& drive : listDrives())
    if (isPresent(drive)) mask |= letterBit(drive.letter);
  return mask;
}

// Letters are compared as they are, so the caller must pass upper case.
std::optional<DriveEntry> findDrive(char letter) {
  for (DriveEntry& drive : listDrives())
    if (drive.letter == letter && isPresent(drive)) return std::move(drive);
  return std::nullopt;
}

std::string driveDisplayName(const DriveEntry& drive) {
  std::string name = drive.label;
  if (name.empty()) name = drive.removable ? "Removable Disk" : "Local Disk";
  return name + " (" + drive.letter + ":)";
}

void setFixedDisksListed(bool listed) { g_fixedDisksListed = listed; }

void attachDrive(DriveEntry drive) {
  std::lock_guard<std::mutex> guard(g_attachedMutex);
  // An earlier drive under the same letter has to go, or it would come first in the list and keep
  // the letter.
  std::erase_if(g_attached, [&](const DriveEntry& other) { return other.letter == drive.letter; });
  g_attached.push_back(std::move(drive));
}

void detachDrive(char letter) {
  std::lock_guard<std::mutex> guard(g_attachedMutex);
  std::erase_if(g_attached, [&](const DriveEntry& other) { return other.letter == letter; });
}

}  // namespace platform
