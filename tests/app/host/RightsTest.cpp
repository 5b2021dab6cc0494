// Who may rescue cards: root, and members of the group of the card devices; no one else.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "app/host/Rights.h"
#include "tests/support/Command.h"

TEST(Rights, RootMay) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: needs root";
  EXPECT_TRUE(host::mayOpenCardDevices());
}

// The probe runs as nobody, with no groups, then with the disk group.
TEST(Rights, AnUnprivilegedUserMayOnlyInTheDiskGroup) {
  if (geteuid() != 0 || !getpwnam("nobody")) GTEST_SKIP() << "skipped: needs root and the user nobody";
  REQUIRE_TOOL("setpriv");
  const std::string asNobody = "setpriv --reuid=nobody --regid=nogroup ";
  EXPECT_EQ(testsupport::runOrFail(asNobody + "--clear-groups " RIGHTS_PROBE), "0\n");
  if (!getgrnam("disk")) GTEST_SKIP() << "skipped: there is no disk group";
  const auto inDiskGroup = testsupport::runOrFail(asNobody + "--groups=disk " RIGHTS_PROBE);
  EXPECT_EQ(inDiskGroup, "1\n") << "the removable disks present belong to another group than disk?";
}
