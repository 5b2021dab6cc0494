/*
 * Mounts a tmpfs of the given size over the TempDir's folder and remembers whether that worked.
 */
#include "tests/support/ScopedTmpfs.h"

#include <sys/mount.h>

namespace testsupport {

ScopedTmpfs::ScopedTmpfs(uint64_t bytes) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  m_mounted = mount("tmpfs", m_dir.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

ScopedTmpfs::~ScopedTmpfs() {
  // Detached before m_dir's destructor removes the folder underneath.
  if (m_mounted) umount2(m_dir.path().c_str(), MNT_DETACH);
}

}  // namespace testsupport
