#include "tests/support/SmallDisk.h"

#include <sched.h>
#include <sys/mount.h>

namespace testsupport {

bool enterPrivateMountNamespace() {
  static const bool entered =
      unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return entered;
}

SmallDisk::SmallDisk(uint64_t bytes) {
  if (!enterPrivateMountNamespace()) return;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  m_mounted = mount("tmpfs", m_dir.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  if (m_mounted) umount2(m_dir.path().c_str(), MNT_DETACH);
}

}  // namespace testsupport
