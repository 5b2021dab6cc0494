/*
 * Reads the block-device tree under sysBlock to list the disks and partitions that can be offered
 * as volumes, and to find a readable label for one of them. The scan first traces the root device
 * numbers down to the disks beneath them and leaves those disks out, then drops virtual devices
 * and, unless asked for, fixed disks. Everything is read afresh from small attribute files on each
 * call, and no state is kept between calls.
 */
#include "BlockDevices.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "MountedVolumes.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// A file that is missing or can't be read gives an empty string, the same as an empty file, and
// callers use that as their test for absence.
std::string readFirstLine(const fs::path& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

bool isRemovable(const fs::path& disk, const std::string& devicePath) {
  if (readFirstLine(disk / "removable") == "1") return true;
  // Covers disks whose removable flag is not 1 although their device path runs through a USB or
  // MMC bus.
  return devicePath.find("/usb") != std::string::npos || devicePath.find("/mmc") != std::string::npos;
}

struct Partition {
  unsigned number;
  std::string name;
};

std::vector<Partition> partitionsOf(const fs::path& disk) {
  std::vector<Partition> partitions;
  std::error_code error;
  for (const auto& child : fs::directory_iterator(disk, error)) {
    // Only a partition's folder has this file, so other subfolders of the disk, such as "queue",
    // are skipped.
    const std::string number = readFirstLine(child.path() / "partition");
    if (number.empty()) continue;
    partitions.push_back({static_cast<unsigned>(std::strtoul(number.c_str(), nullptr, 10)),
                          child.path().filename().string()});
  }
  // Directory order is unspecified, and sorting by name would put sda10 before sda2.
  std::sort(partitions.begin(), partitions.end(),
            [](const Partition& a, const Partition& b) { return a.number < b.number; });
  return partitions;
}

// udev escapes characters of labels as \xHH.
std::string unescapeLabel(const std::string& text) {
  std::string label;
  for (size_t i = 0; i < text.size(); ++i) {
    // The bound makes sure both hex digits exist. In "My\x20Card" the match is at 2, "20" becomes
    // a space, and reading goes on at "C", index 6.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      label += static_cast<char>(std::strtoul(text.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      label += text[i];
    }
  }
  return label;
}

// The disk of a volume name: the disk itself, or the disk whose folder holds the partition.
std::optional<std::string> diskOfVolume(const fs::path& sysBlock, const std::string& name) {
  std::error_code error;
  if (fs::exists(sysBlock / name, error)) return name;
  for (const auto& disk : fs::directory_iterator(sysBlock, error)) {
    if (fs::exists(disk.path() / name / "partition", error)) return disk.path().filename().string();
  }
  return std::nullopt;
}

// The number has the form of a "dev" file, such as "8:1". A partition's number answers the disk
// that holds it, not the partition.
std::optional<std::string> diskWithNumber(const fs::path& sysBlock, const std::string& number) {
  std::error_code error;
  for (const auto& disk : fs::directory_iterator(sysBlock, error)) {
    if (readFirstLine(disk.path() / "dev") == number) return disk.path().filename().string();
    for (const auto& child : fs::directory_iterator(disk.path(), error)) {
      if (fs::exists(child.path() / "partition", error) && readFirstLine(child.path() / "dev") == number)
        return disk.path().filename().string();
    }
  }
  return std::nullopt;
}

// A disk, or the disks a device-mapper or RAID device is made of ("slaves"), layer by layer.
void addUnderlyingDisks(const fs::path& sysBlock, const std::string& disk, std::set<std::string>& disks, int depth) {
  std::error_code error;
  bool layered = false;
  for (const auto& slave : fs::directory_iterator(sysBlock / disk / "slaves", error)) {
    layered = true;
    // A slave may be a partition, so it is mapped to its disk first: for dm-0 built on sda2, sda
    // is inserted and dm-0 is not.
    const auto below = diskOfVolume(sysBlock, slave.path().filename().string());
    if (below && depth < 8) addUnderlyingDisks(sysBlock, *below, disks, depth + 1);
  }
  if (!layered) disks.insert(disk);
}

}  // namespace

std::set<std::string> disksHoldingDevices(const std::vector<std::string>& numbers, const std::string& sysBlock) {
  std::set<std::string> disks;
  for (const std::string& number : numbers) {
    if (const auto disk = diskWithNumber(sysBlock, number)) addUnderlyingDisks(sysBlock, *disk, disks, 0);
  }
  return disks;
}

std::vector<BlockVolume> scanBlockVolumes(bool includeFixed, const std::string& sysBlock) {
  std::vector<std::string> disks;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(sysBlock, error)) disks.push_back(entry.path().filename().string());
  std::sort(disks.begin(), disks.end());

  const std::set<std::string> systemDisks = disksHoldingDevices(rootDeviceNumbers(), sysBlock);
  std::vector<BlockVolume> volumes;
  for (const std::string& diskName : disks) {
    if (systemDisks.contains(diskName)) continue;
    const fs::path disk = fs::path(sysBlock) / diskName;
    // Entries here are normally symbolic links, and only the resolved path shows the bus or the
    // virtual branch that the tests below look for.
    const std::string devicePath = fs::canonical(disk, error).string();
    if (error || devicePath.find("/devices/virtual/") != std::string::npos) continue;
    const bool removable = isRemovable(disk, devicePath);
    if (!removable && !includeFixed) continue;
    const auto partitions = partitionsOf(disk);
    // A disk without partitions is listed as one volume under its own name.
    if (partitions.empty()) volumes.push_back({diskName, diskName, removable});
    for (const Partition& partition : partitions) volumes.push_back({partition.name, diskName, removable});
  }
  return volumes;
}

std::string blockVolumeLabel(const BlockVolume& volume, const std::string& sysBlock, const std::string& byLabel) {
  std::error_code error;
  for (const auto& link : fs::directory_iterator(byLabel, error)) {
    // The links have relative targets such as ../../sdb1, so only the last component is compared;
    // the link's own name is the escaped label.
    if (fs::read_symlink(link.path(), error).filename() == volume.volumeName)
      return unescapeLabel(link.path().filename().string());
  }
  const fs::path device = fs::path(sysBlock) / volume.diskName / "device";
  const std::string vendor = readFirstLine(device / "vendor");
  const std::string model = readFirstLine(device / "model");
  // The space is added only when both parts exist; with neither, the label is empty.
  return vendor.empty() || model.empty() ? vendor + model : vendor + " " + model;
}

}  // namespace platform
