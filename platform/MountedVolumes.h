#pragma once
// What a mounted file system tells about a block device: where it is mounted, its size and its block
// (cluster) size.
#include <cstdint>
#include <optional>
#include <string>

namespace platform {

std::optional<std::string> mountPointOf(const std::string& devicePath);

std::optional<uint64_t> mountedVolumeSize(const std::string& devicePath);
std::optional<uint32_t> mountedVolumeBlockSize(const std::string& devicePath);

}  // namespace platform
