/*
 * Detaches the process's mounts once; the static keeps the first answer, success or failure, for
 * later calls.
 */
#include "tests/support/MountNamespace.h"

#include <sched.h>
#include <sys/mount.h>

namespace testsupport {

bool enterPrivateMountNamespace() {
  static const bool entered =
      unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  return entered;
}

}  // namespace testsupport
