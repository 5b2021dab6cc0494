/*
 * Works back from a path to the file system and the device beneath it. For the drive type and the
 * disk test, the path is first reduced to its nearest existing folder, which statfs and stat are
 * then asked about. The statfs magic settles the drive type, except for FUSE, where the mount
 * table has to tell what lies behind it. The disk test compares device numbers, using sysfs to get
 * from a partition to its disk and from a loop device to its image.
 */
#include "app/host/PathFileSystem.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/DiskSpace.h"

namespace host {

namespace {

namespace fs = std::filesystem;

// statfs magic numbers (linux/magic.h and the kernel's file systems).
constexpr int64_t kIso9660 = 0x9660;
constexpr int64_t kUdf = 0x15013346;
constexpr int64_t kFuse = 0x65735546;
constexpr int64_t kRemoteFileSystems[] = {
    0x6969,                  // NFS
    0x517B,                  // SMB
    0xFF534D42,              // CIFS
    0xFE534D42,              // SMB2
    0x01021997,              // 9P
    0x5346414F, 0x6B414653,  // AFS
    0x73757245,              // Coda
    0x00C36400,              // Ceph
};
// FUSE file systems that reach their files over a network.
const char* const kRemoteFuseTypes[] = {"sshfs",     "rclone", "s3fs",     "gcsfuse",   "glusterfs",
                                        "curlftpfs", "davfs",  "smbnetfs", "ceph-fuse", "gvfsd-fuse"};

struct MountEntry {
  std::string type;
  std::string source;
};

// The mount of a file system by its device, from this process's mount table.
std::optional<MountEntry> mountOf(dev_t device) {
  const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::ifstream mountinfo("/proc/self/mountinfo");
  std::string line;
  while (std::getline(mountinfo, line)) {
    std::istringstream fields(line);
    std::string id, parent, number, field;
    if (!(fields >> id >> parent >> number) || number != wanted) continue;
    // The optional fields before the "-" vary in number, so they are skipped up to it. In "36 35
    // 8:1 / /mnt rw shared:1 - ext4 /dev/sda1 rw", number is "8:1", the type "ext4" and the source
    // "/dev/sda1".
    while (fields >> field && field != "-") {
    }
    MountEntry entry;
    if (fields >> entry.type >> entry.source) return entry;
  }
  return std::nullopt;
}

// Reads a sysfs "dev" file, whose text is "major:minor", such as "8:0"; nothing when it cannot be
// opened or does not hold two numbers.
std::optional<dev_t> deviceNumberFromSysfs(const std::string& file) {
  unsigned majorNumber = 0, minorNumber = 0;
  FILE* text = std::fopen(file.c_str(), "r");
  if (!text) return std::nullopt;
  const bool read = std::fscanf(text, "%u:%u", &majorNumber, &minorNumber) == 2;
  std::fclose(text);
  if (!read) return std::nullopt;
  return makedev(majorNumber, minorNumber);
}

std::string sysfsBlock(dev_t device) {
  return "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

// The device itself and, for a partition, the whole disk it is part of.
std::vector<dev_t> deviceAndItsDisk(dev_t device) {
  std::vector<dev_t> devices = {device};
  std::error_code error;
  // Only a partition has this entry. Its sysfs path is a link into the folder of its disk, so ".."
  // after it leads to the disk: from 8:1 (sda1) to the "dev" file of sda, 8:0.
  if (fs::exists(sysfsBlock(device) + "/partition", error))
    if (const auto disk = deviceNumberFromSysfs(sysfsBlock(device) + "/../dev")) devices.push_back(*disk);
  return devices;
}

// Device and inode are compared rather than names, so the image is recognised by whatever path or
// link it was given.
bool isLoopDeviceOf(dev_t device, const struct stat& image) {
  std::ifstream backing(sysfsBlock(device) + "/loop/backing_file");
  std::string path;
  struct stat st{};
  return std::getline(backing, path) && stat(path.c_str(), &st) == 0 && st.st_dev == image.st_dev &&
         st.st_ino == image.st_ino;
}

}  // namespace

// Climbs one level at a time: "/media/new/sub" gives "/media" when only that exists.
std::string nearestExistingFolder(const std::string& path) {
  if (path.empty()) return {};
  fs::path candidate = path;
  for (;;) {
    std::error_code error;
    if (fs::is_directory(candidate, error)) return candidate.string();
    fs::path parent = candidate.parent_path();
    // A relative path runs out of parents with an empty one, which stands for the current folder:
    // "out" goes on to ".".
    if (parent.empty() && candidate.is_relative()) parent = ".";
    // The root is its own parent, and "." comes back to itself, so this ends the loop.
    if (parent == candidate) return {};
    candidate = std::move(parent);
  }
}

bool freeSpaceAvailable(const std::string& path, uint64_t& bytes) {
  platform::DiskSpace space;
  if (!platform::pathDiskSpace(path, space)) return false;
  bytes = space.availableToCaller;
  return true;
}

DriveType driveTypeOfFileSystem(int64_t magic, const std::string& mountType, const std::string& mountSource) {
  if (magic == kIso9660 || magic == kUdf) return DriveType::CdRom;
  if (std::find(std::begin(kRemoteFileSystems), std::end(kRemoteFileSystems), magic) != std::end(kRemoteFileSystems))
    return DriveType::Remote;
  // A FUSE mount with a block device behind it is local, whatever its subtype.
  if (magic != kFuse || mountType == "fuseblk" || mountSource.starts_with("/dev/")) return DriveType::Local;
  // "fuse.sshfs" leaves "sshfs"; a plain "fuse" leaves an empty subtype, which matches no remote
  // name and so counts as local.
  const std::string subtype = mountType.starts_with("fuse.") ? mountType.substr(5) : std::string();
  for (const char* remote : kRemoteFuseTypes)
    if (subtype == remote) return DriveType::Remote;
  return DriveType::Local;
}

std::optional<DriveType> driveTypeOf(const std::string& path) {
  const std::string folder = nearestExistingFolder(path);
  struct statfs info{};
  struct stat st{};
  if (folder.empty() || statfs(folder.c_str(), &info) != 0 || stat(folder.c_str(), &st) != 0) return std::nullopt;
  // Going through 32 unsigned bits keeps a magic with its top bit set, such as 0xFF534D42,
  // positive where f_type is a signed 32-bit field; sign-extended, it would not match the table.
  const int64_t magic = static_cast<int64_t>(static_cast<uint32_t>(info.f_type));
  MountEntry mount;
  if (magic == kFuse) mount = mountOf(st.st_dev).value_or(MountEntry{});
  return driveTypeOfFileSystem(magic, mount.type, mount.source);
}

bool isOnDisk(const std::string& path, const std::string& diskPath) {
  const std::string folder = nearestExistingFolder(path);
  struct stat where {
  }, disk{};
  if (folder.empty() || stat(folder.c_str(), &where) != 0 || stat(diskPath.c_str(), &disk) != 0) return false;
  for (const dev_t device : deviceAndItsDisk(where.st_dev)) {
    // st_rdev is the device that the node stands for; its st_dev would be the file system holding
    // the node. For a path on 8:1 the list is 8:1 and 8:0, so both the partition and the whole
    // disk match.
    if (S_ISBLK(disk.st_mode) && device == disk.st_rdev) return true;
    if (S_ISREG(disk.st_mode) && isLoopDeviceOf(device, disk)) return true;
  }
  return false;
}

}  // namespace host
