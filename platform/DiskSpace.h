#pragma once
// GetDiskFreeSpaceEx: the sizes of a file system, asked of the folder it holds or of a drive's volume.
// A call that fails answers false with lastError() set.
#include <cstdint>
#include <string>

namespace platform {

struct DiskSpace {
  uint64_t availableToCaller = 0;  // what the caller may still write
  uint64_t total = 0;
  uint64_t totalFree = 0;
};

// The file system that holds the path: the path itself, else its nearest existing parent, so that a
// file about to be written need not exist yet. A relative path starts from the working folder.
bool pathDiskSpace(const std::string& path, DiskSpace& space);

// The file system on the drive's volume: the drive's own figures when it carries them, else the
// mounted file system's. A volume that is not mounted (a card opened for a rescue) answers
// ERROR_NOT_READY, as a volume without a file system does.
bool driveDiskSpace(char letter, DiskSpace& space);

}  // namespace platform
