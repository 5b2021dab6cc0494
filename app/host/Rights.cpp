/*
 * Decides from identity alone, without opening a device. Root passes at once; another user must
 * belong to the group owning the first disk node found, or to the disk group when there is none.
 * If no group can be determined, the answer is no.
 */
#include "app/host/Rights.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/BlockDevices.h"

namespace host {

namespace {

// The group udev gives every disk on Debian.
constexpr char kDiskGroup[] = "disk";

// The group of the removable disks present, else the disk group.
std::optional<gid_t> cardDeviceGroup() {
  for (const platform::BlockVolume& volume : platform::scanBlockVolumes(false)) {
    struct stat st{};
    if (stat(("/dev/" + volume.diskName).c_str(), &st) == 0 && S_ISBLK(st.st_mode)) return st.st_gid;
  }
  if (const group* disk = getgrnam(kDiskGroup)) return disk->gr_gid;
  return std::nullopt;
}

bool isMemberOf(gid_t wanted) {
  // Checked separately because getgroups need not include the effective group.
  if (getegid() == wanted) return true;
  // With a size of 0, getgroups only returns the number of groups, which sizes the buffer for the
  // second call.
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, wanted) != groups.begin() + got;
}

}  // namespace

bool mayOpenCardDevices() {
  if (geteuid() == 0) return true;
  const auto group = cardDeviceGroup();
  return group && isMemberOf(*group);
}

}  // namespace host
