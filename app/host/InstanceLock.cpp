#include "app/host/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "app/host/InvokingUser.h"
#include "app/host/UserFiles.h"

namespace host {

namespace {

std::string lockFolder() {
  std::string base = userRuntimeFolder();
  if (base.empty()) base = userStateFolder();
  return base.empty() ? std::string() : base + "/halvomend";
}

}  // namespace

InstanceLock::~InstanceLock() { release(); }

bool InstanceLock::acquire(const std::string& name) {
  release();
  const std::string folder = lockFolder();
  if (folder.empty() || !createUserFolders(folder, 0700)) return false;
  // The descriptor is not inherited by programs the instance starts, so that the lock ends with it.
  const int fd = openUserFile(folder, name + ".lock", O_RDWR);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  m_fd = fd;
  return true;
}

void InstanceLock::release() {
  if (m_fd < 0) return;
  close(m_fd);
  m_fd = -1;
}

}  // namespace host
