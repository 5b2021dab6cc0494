// Who the invoking user is, and which of their folders the program uses.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include "app/host/InvokingUser.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace {

// Sets the variables by which sudo, pkexec and the desktop describe a user, then checks whom the
// program takes as the invoking user and which folders it derives for them. The fixture first
// clears those variables, so that each test starts from the same environment and sets just what it
// needs. What can be checked depends on who runs the tests: some need root and an existing user
// nobody, one needs an unprivileged process, and the rest skip or adapt.
const passwd* nobody() { return getpwnam("nobody"); }

class Invoker : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"SUDO_UID", "SUDO_GID", "PKEXEC_UID", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
      m_environment.unset(name);
  }
  testsupport::ScopedEnvironment m_environment;
};

}  // namespace

TEST_F(Invoker, AsRootIsTheUserSudoOrPkexecNames) {
  if (geteuid() != 0 || !nobody()) GTEST_SKIP() << "skipped: needs root and the user nobody";
  const passwd expected = *nobody();
  for (const char* variable : {"SUDO_UID", "PKEXEC_UID"}) {
    // Scoped to one pass of the loop, so SUDO_UID is gone again when PKEXEC_UID is tried alone.
    testsupport::ScopedEnvironment environment;
    environment.set(variable, std::to_string(expected.pw_uid));
    const host::InvokingUser user = host::invokingUser();
    EXPECT_EQ(user.uid, expected.pw_uid) << variable;
    EXPECT_EQ(user.gid, expected.pw_gid) << variable;
    EXPECT_EQ(user.name, "nobody") << variable;
    EXPECT_EQ(user.home, expected.pw_dir) << variable;
    EXPECT_TRUE(host::runsForAnotherUser()) << variable;
  }
  // sudo's value wins over pkexec's.
  m_environment.set("SUDO_UID", std::to_string(expected.pw_uid));
  // Were this one read first, the answer would be root's 0 instead of nobody's id.
  m_environment.set("PKEXEC_UID", "0");
  EXPECT_EQ(host::invokingUser().uid, expected.pw_uid);
}

TEST_F(Invoker, AsRootWithoutAValidIdIsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: needs root";
  // Each value trips a lax parser in its own way: nothing to read, no digits, digits with a tail,
  // a sign, a leading blank, 2^32 - 1, which is the uid -1 that system calls take as "no user",
  // and a number beyond 32 bits.
  for (const char* value : {"", "abc", "12x", "-1", " 65534", "4294967295", "99999999999"}) {
    testsupport::ScopedEnvironment environment;
    environment.set("SUDO_UID", value);
    EXPECT_EQ(host::invokingUser().uid, 0u) << '"' << value << '"';
    EXPECT_FALSE(host::runsForAnotherUser()) << '"' << value << '"';
  }
  EXPECT_EQ(host::invokingUser().home, getpwuid(0)->pw_dir);
}

TEST_F(Invoker, AnUnprivilegedProcessIsItsOwnUserWhateverSudoSays) {
  if (geteuid() == 0) GTEST_SKIP() << "skipped: runs as root";
  m_environment.set("SUDO_UID", "0");
  EXPECT_EQ(host::invokingUser().uid, getuid());
  EXPECT_FALSE(host::runsForAnotherUser());
}

TEST_F(Invoker, FoldersComeFromXdgWhenTheyAreTheUsersOrLieInTheirHome) {
  const std::string home = host::invokingUser().home;
  if (!std::filesystem::is_directory(home)) GTEST_SKIP() << "skipped: the user has no home";
  testsupport::TempDir dir;  // the user's own
  // The trailing slash must be gone from the answer.
  m_environment.set("XDG_CONFIG_HOME", dir.path().string() + "/");
  EXPECT_EQ(host::userConfigFolder(), dir.path().string());
  // A folder inside the home is accepted before it exists, and asking for it must not create it.
  const std::string inHome = home + "/.halvomend-test-not-made/config";
  m_environment.set("XDG_CONFIG_HOME", inHome);
  EXPECT_EQ(host::userConfigFolder(), inHome);
  EXPECT_FALSE(std::filesystem::exists(inHome));
  // Refused are a missing folder outside the home, a relative path, and one that begins with the
  // home but climbs out of it through "..".
  for (const std::string& refused : {dir.file("not-made"), std::string("relative/config"), home + "/../elsewhere"}) {
    m_environment.set("XDG_CONFIG_HOME", refused);
    EXPECT_EQ(host::userConfigFolder(), home + "/.config") << refused;
  }
  m_environment.unset("XDG_STATE_HOME");
  EXPECT_EQ(host::userStateFolder(), home + "/.local/state");
}

TEST_F(Invoker, AFolderOfSomeoneElsesIsNotTheUsersAndAUserWithoutAHomeHasNone) {
  if (geteuid() != 0 || !nobody()) GTEST_SKIP() << "skipped: needs root and the user nobody";
  if (std::filesystem::exists(nobody()->pw_dir)) GTEST_SKIP() << "skipped: nobody has a home here";
  testsupport::TempDir dir;  // root's
  m_environment.set("SUDO_UID", std::to_string(nobody()->pw_uid));
  m_environment.set("XDG_CONFIG_HOME", dir.path().string());
  m_environment.set("XDG_STATE_HOME", dir.file("state"));
  // Root's folder is refused for nobody, and the usual fallback, .config in the home, has no home
  // to stand in, so the answer is empty.
  EXPECT_EQ(host::userConfigFolder(), "");
  EXPECT_EQ(host::userStateFolder(), "");
}

TEST_F(Invoker, TheRuntimeFolderMustExistAndBeTheUsers) {
  testsupport::TempDir dir;
  const uint32_t uid = host::invokingUser().uid;
  const std::string standard = "/run/user/" + std::to_string(uid);
  // The expected fallback depends on the machine: a session usually has /run/user/<uid>, a
  // container often has not.
  const std::string fallback = std::filesystem::is_directory(standard) ? standard : "";
  m_environment.set("XDG_RUNTIME_DIR", dir.path().string());
  EXPECT_EQ(host::userRuntimeFolder(), dir.path().string());
  m_environment.set("XDG_RUNTIME_DIR", dir.file("missing"));
  EXPECT_EQ(host::userRuntimeFolder(), fallback);
}
