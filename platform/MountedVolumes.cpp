/*
 * Links block devices to the places they are mounted, using the "MAJOR:MINOR" device number as the
 * common key. The number comes from the device node, and the mount table is read afresh for each
 * question. Size and block size are then asked of the file system at the mount point, while the
 * mounts of a whole disk are found by following each number into sysfs. What cannot be found gives
 * an empty answer, not an error.
 */
#include "MountedVolumes.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

namespace fs = std::filesystem;

// mountinfo escapes blanks and backslashes as octal \NNN.
std::string unescapeMountPath(const std::string& text) {
  std::string path;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size()) {
      // "\040" becomes character 32, a blank. The loop's own step passes the backslash and this
      // one the three digits.
      path += static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      path += text[i];
    }
  }
  return path;
}

struct MountLine {
  std::string device;  // "MAJOR:MINOR"
  std::string mountPoint;
};

std::vector<MountLine> readMountTable() {
  std::vector<MountLine> mounts;
  std::ifstream mountinfo("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mountinfo, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    // Only the first five fields are needed; a line with fewer is skipped.
    if (fields >> id >> parent >> device >> root >> mountPoint)
      mounts.push_back({device, unescapeMountPath(mountPoint)});
  }
  return mounts;
}

// "MAJOR:MINOR" of a block device node, as the mount table and sysfs write it.
std::optional<std::string> deviceNumberOf(const std::string& devicePath) {
  struct stat st{};
  if (stat(devicePath.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return std::nullopt;
  // st_rdev is the device the node stands for; st_dev would be the file system the node lies in.
  return std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
}

std::string firstLineOf(const fs::path& path) {
  std::ifstream file(path);
  std::string line;
  // An unreadable file gives an empty line, which never equals a device number.
  std::getline(file, line);
  return line;
}

std::optional<struct statvfs> statMounted(const std::string& devicePath) {
  const auto mountPoint = mountPointOf(devicePath);
  if (!mountPoint) return std::nullopt;
  struct statvfs info{};
  if (statvfs(mountPoint->c_str(), &info) != 0) return std::nullopt;
  return info;
}

}  // namespace

std::optional<std::string> mountPointOf(const std::string& devicePath) {
  const auto wanted = deviceNumberOf(devicePath);
  if (!wanted) return std::nullopt;
  for (const MountLine& mount : readMountTable())
    if (mount.device == *wanted) return mount.mountPoint;
  return std::nullopt;
}

std::optional<uint64_t> mountedVolumeSize(const std::string& devicePath) {
  const auto info = statMounted(devicePath);
  if (!info) return std::nullopt;
  // f_blocks counts units of f_frsize, not f_bsize: 1000 blocks of 4096 give 4096000 bytes. The
  // cast keeps the product in 64 bits.
  return static_cast<uint64_t>(info->f_blocks) * info->f_frsize;
}

std::optional<uint32_t> mountedVolumeBlockSize(const std::string& devicePath) {
  const auto info = statMounted(devicePath);
  if (!info || info->f_bsize == 0) return std::nullopt;
  return static_cast<uint32_t>(info->f_bsize);
}

// sysfs knows each block device by its number: a partition's folder lies in its disk's.
std::vector<Mount> mountsOfDisk(const std::string& diskPath) {
  std::vector<Mount> mounts;
  const auto disk = deviceNumberOf(diskPath);
  if (!disk) return mounts;
  for (const MountLine& line : readMountTable()) {
    std::error_code error;
    // Resolves the link to the device's real folder, where the parent folder has a meaning. Mounts
    // without a block device have no entry here and are skipped.
    const fs::path device = fs::canonical("/sys/dev/block/" + line.device, error);
    if (error) continue;
    // The disk itself may be mounted, or a partition of it: for 8:17 in ".../sdb/sdb1", the
    // parent's "dev" file holds 8:16, the number of sdb.
    const bool ofDisk = line.device == *disk ||
                        (fs::exists(device / "partition") && firstLineOf(device.parent_path() / "dev") == *disk);
    // The node's name is taken from the sysfs folder, here "/dev/sdb1".
    if (ofDisk) mounts.push_back({"/dev/" + device.filename().string(), line.mountPoint});
  }
  return mounts;
}

}  // namespace platform
