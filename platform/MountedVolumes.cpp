#include "MountedVolumes.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

namespace platform {

namespace {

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

std::optional<struct statvfs> statMounted(const std::string& devicePath) {
  const auto mountPoint = mountPointOf(devicePath);
  if (!mountPoint) return std::nullopt;
  struct statvfs info{};
  if (statvfs(mountPoint->c_str(), &info) != 0) return std::nullopt;
  return info;
}

}  // namespace

std::optional<std::string> mountPointOf(const std::string& devicePath) {
  struct stat st{};
  if (stat(devicePath.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return std::nullopt;
  const std::string wanted = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
  std::ifstream mountinfo("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mountinfo, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    if (fields >> id >> parent >> device >> root >> mountPoint && device == wanted) return unescapeMountPath(mountPoint);
  }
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

}  // namespace platform
