#pragma once
// What a mounted file system tells about a block device: where it is mounted, its size and its block
// (cluster) size; and which file systems are mounted from a disk or its partitions.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

std::optional<std::string> mountPointOf(const std::string& devicePath);

std::optional<uint64_t> mountedVolumeSize(const std::string& devicePath);
std::optional<uint32_t> mountedVolumeBlockSize(const std::string& devicePath);

struct Mount {
  std::string devicePath;  // the mounted disk or partition, as /dev/NAME
  std::string mountPoint;
};

// Every file system mounted from the disk itself or from one of its partitions, in the order of the
// mount table (mounts made later come later).
std::vector<Mount> mountsOfDisk(const std::string& diskPath);

}  // namespace platform
