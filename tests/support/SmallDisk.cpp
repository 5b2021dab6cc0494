/*
 * Enters the private mount namespace first, then mounts a tmpfs of the given size there.
 */
#include "tests/support/SmallDisk.h"

#include <sys/mount.h>

#include "tests/support/MountNamespace.h"

namespace testsupport {

SmallDisk::SmallDisk(uint64_t bytes) {
  // Without the namespace no mount is tried, and mounted() stays false.
  if (!enterPrivateMountNamespace()) return;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  m_mounted = mount("tmpfs", m_dir.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
  if (m_mounted) umount2(m_dir.path().c_str(), MNT_DETACH);
}

}  // namespace testsupport
