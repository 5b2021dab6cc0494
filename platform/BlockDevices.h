#pragma once
// The disks the kernel knows, from sysfs: each partition is a volume on its disk, and a disk without
// partitions is its own volume.
#include <set>
#include <string>
#include <vector>

namespace platform {

struct BlockVolume {
  std::string volumeName;  // e.g. "sdb1", "mmcblk0p1", or "sdc" for a disk without partitions
  std::string diskName;    // e.g. "sdb", "mmcblk0"
  bool removable = false;
};

// Volumes in a stable order (disks by name, partitions by number); virtual devices (loop, ram,
// device mapper) and the disks that hold the running system's root file system are never listed,
// fixed disks only when asked for.
std::vector<BlockVolume> scanBlockVolumes(bool includeFixed, const std::string& sysBlock = "/sys/block");

// The disks that hold the devices of those numbers ("MAJOR:MINOR"): a partition's disk, and for a device-mapper or
// RAID device the disks it is made of.
std::set<std::string> disksHoldingDevices(const std::vector<std::string>& numbers,
                                          const std::string& sysBlock = "/sys/block");

// The volume's file-system label as udev names it, else the disk's vendor and model, or empty.
std::string blockVolumeLabel(const BlockVolume& volume, const std::string& sysBlock = "/sys/block",
                             const std::string& byLabel = "/dev/disk/by-label");

}  // namespace platform
