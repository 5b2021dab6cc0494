#pragma once
// Reading the drive table file (see Drives.h for its form).
#include <vector>

#include "Drives.h"

namespace platform {

std::vector<DriveEntry> readDriveTable();

}  // namespace platform
