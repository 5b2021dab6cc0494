#pragma once
// The disks the kernel knows, from sysfs: each partition is a volume on its disk, and a disk without
// partitions is its own volume.
#include <string>
#include <vector>

namespace platform {

struct BlockVolume {
  std::string volumeName;  // e.g. "sdb1", "mmcblk0p1", or "sdc" for a disk without partitions
  std::string diskName;    // e.g. "sdb", "mmcblk0"
  bool removable = false;
};

// Volumes in a stable order (disks by name, partitions by number); virtual devices (loop, ram,
// device mapper) are never listed, fixed disks only when asked for.
std::vector<BlockVolume> scanBlockVolumes(bool includeFixed, const std::string& sysBlock = "/sys/block");

// The volume's file-system label as udev names it, or the disk's model, or empty.
std::string blockVolumeLabel(const BlockVolume& volume, const std::string& sysBlock = "/sys/block",
                             const std::string& byLabel = "/dev/disk/by-label");

}  // namespace platform
