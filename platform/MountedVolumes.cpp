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
  std::string source;  // what was mounted, as the mount named it ("/dev/sda2", "overlay")
};

std::vector<MountLine> readMountTable() {
  std::vector<MountLine> mounts;
  std::ifstream mountinfo("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mountinfo, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
    // The optional fields end at " - ", before the file-system type and the source.
    const size_t separator = line.find(" - ");
    std::istringstream rest(separator == std::string::npos ? std::string() : line.substr(separator + 3));
    std::string type, source;
    rest >> type >> source;
    mounts.push_back({device, unescapeMountPath(mountPoint), unescapeMountPath(source)});
  }
  return mounts;
}

std::string deviceNumberText(dev_t device) { return std::to_string(major(device)) + ":" + std::to_string(minor(device)); }

// "MAJOR:MINOR" of a block device node, as the mount table and sysfs write it.
std::optional<std::string> deviceNumberOf(const std::string& devicePath) {
  struct stat st{};
  if (stat(devicePath.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return std::nullopt;
  return deviceNumberText(st.st_rdev);
}

std::string firstLineOf(const fs::path& path) {
  std::ifstream file(path);
  std::string line;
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
    const fs::path device = fs::canonical("/sys/dev/block/" + line.device, error);
    if (error) continue;
    const bool ofDisk = line.device == *disk ||
                        (fs::exists(device / "partition") && firstLineOf(device.parent_path() / "dev") == *disk);
    if (ofDisk) mounts.push_back({"/dev/" + device.filename().string(), line.mountPoint});
  }
  return mounts;
}

std::vector<std::string> rootDeviceNumbers() {
  std::vector<std::string> numbers;
  struct stat st{};
  if (stat("/", &st) == 0) numbers.push_back(deviceNumberText(st.st_dev));
  std::string source;  // the last mount on "/" is the one that is seen
  for (const MountLine& mount : readMountTable())
    if (mount.mountPoint == "/") source = mount.source;
  if (const auto device = deviceNumberOf(source)) numbers.push_back(*device);
  return numbers;
}

}  // namespace platform
