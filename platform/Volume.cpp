/*
 * Turns a drive letter into an open volume with a disk number, and that number back into a disk.
 * Volume::open looks up the drive, opens its path unless the program provides the disk, and enters
 * it in g_disks. openPhysicalDisk reads that table, so a number is valid only after a volume of
 * the disk was opened. Slots are overwritten but not removed, since their index is the number;
 * g_disksMutex guards them.
 */
#include "Volume.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <mutex>
#include <vector>

#include "CardUnmount.h"
#include "DriveProbe.h"
#include "ErrorCodes.h"
#include "LastError.h"

namespace platform {

namespace {

// Physical disks get numbers in the order they are first opened, as PHYSICALDRIVE numbers; each number
// remembers the drive it was opened through, whose overrides and faults apply to the disk. A disk the
// program provides is remembered weakly, and its number is reused once it is gone.
struct NumberedDisk {
  DriveEntry drive;  // without its provided disk
  std::weak_ptr<ProvidedDisk> provided;
};

std::mutex g_disksMutex;
std::vector<NumberedDisk> g_disks;

bool holds(const NumberedDisk& slot, const DriveEntry& drive) {
  if (drive.provided) return slot.provided.lock() == drive.provided;
  return !slot.drive.diskPath.empty() && slot.drive.diskPath == drive.diskPath;
}

bool isFree(const NumberedDisk& slot) { return slot.drive.diskPath.empty() && slot.provided.expired(); }

uint32_t numberDisk(const DriveEntry& drive) {
  NumberedDisk entry{drive, drive.provided};
  // A strong reference in the table would keep the provided disk alive, and its number would never
  // come free.
  entry.drive.provided.reset();
  std::lock_guard<std::mutex> guard(g_disksMutex);
  size_t slot = g_disks.size();
  // Notes the first free slot on the way, but a match found later overrides it. With slots A,
  // free, B, a new provided disk gets number 1 and a new device gets 3, because free slots go to
  // provided disks only.
  for (size_t i = 0; i < g_disks.size(); ++i) {
    if (holds(g_disks[i], drive)) {
      slot = i;
      break;
    }
    if (slot == g_disks.size() && drive.provided && isFree(g_disks[i])) slot = i;
  }
  if (slot == g_disks.size()) g_disks.push_back(std::move(entry));
  else g_disks[slot] = std::move(entry);
  return static_cast<uint32_t>(slot);
}

char upperLetter(char letter) { return static_cast<char>(std::toupper(static_cast<unsigned char>(letter))); }

}  // namespace

Volume::Volume(DriveEntry drive, uint32_t deviceNumber, int fd)
    : m_drive(std::move(drive)), m_deviceNumber(deviceNumber), m_fd(fd) {}

Volume::~Volume() {
  // Must come before the close, as releasing an image's flock needs m_fd open.
  unlock();
  if (m_fd >= 0) close(m_fd);
}

std::unique_ptr<Volume> Volume::open(char letter) {
  auto drive = findDrive(upperLetter(letter));
  if (!drive) {
    setLastError(ERROR_NOT_READY);
    return nullptr;
  }
  int fd = -1;
  if (!drive->provided) {
    fd = ::open(drive->volumePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      setLastErrorFromErrno(errno);
      return nullptr;
    }
  }
  const uint32_t number = numberDisk(*drive);
  return std::unique_ptr<Volume>(new Volume(std::move(*drive), number, fd));
}

bool Volume::lock() {
  if (m_locked) return true;
  if (m_drive.provided) {
    // exchange returns the old value, so of two callers at once just one sees false and gets the
    // lock.
    if (m_drive.provided->locked.exchange(true)) {
      setLastError(ERROR_ACCESS_DENIED);
      return false;
    }
  } else if (m_drive.image) {
    if (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
      setLastErrorFromErrno(errno);
      return false;
    }
  } else {
    // Unmounting has to come first: the O_EXCL open of a block device fails while the device is
    // mounted.
    if (!unmountCard(m_drive.diskPath, m_lockFailureText)) return false;
    m_lockFd = ::open(m_drive.volumePath.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    if (m_lockFd < 0) {
      setLastErrorFromErrno(errno);
      return false;
    }
  }
  m_locked = true;
  return true;
}

bool Volume::unlock() {
  if (!m_locked) return true;
  if (m_drive.provided) m_drive.provided->locked = false;
  else if (m_drive.image) flock(m_fd, LOCK_UN);
  else close(m_lockFd);
  m_lockFd = -1;
  m_locked = false;
  return true;
}

std::unique_ptr<Disk> openPhysicalDisk(uint32_t deviceNumber) {
  DriveEntry drive;
  {
    std::lock_guard<std::mutex> guard(g_disksMutex);
    if (deviceNumber < g_disks.size()) {
      drive = g_disks[deviceNumber].drive;
      // Made a strong reference under the mutex, so the provided disk cannot vanish before it is
      // opened below.
      drive.provided = g_disks[deviceNumber].provided.lock();
    }
  }
  if (drive.diskPath.empty() && !drive.provided) {
    setLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::unique_ptr<Disk> disk;
  if (drive.provided) {
    disk = drive.provided->open();
  } else {
    disk = openDiskFile(drive.diskPath, {.writable = true, .sectorSize = drive.sectorSize});
    if (!disk) return nullptr;
  }
  return withFaults(std::move(disk), drive.faults);
}

uint64_t volumeCapacity(char letter) {
  uint64_t bytes = 0;
  return probeDriveCapacity(letter, bytes) ? bytes : 0;
}

}  // namespace platform
