/*
 * Prepares the environment that tells the program whose folders to use. The constructor settles
 * the uid and gid first, because usersFolder hands each folder it makes to them, and only then
 * points the XDG variables at the new folders.
 */
#include "tests/app/support/TestUser.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace testsupport {

namespace {

constexpr char kUnprivilegedUser[] = "nobody";

}  // namespace

TestUser::TestUser() {
  // Mode 0755 lets the unprivileged user pass through this folder to reach their own inside it.
  std::filesystem::permissions(m_dir.path(), std::filesystem::perms(0755));
  // Values left by a test run started through sudo or pkexec would name some other user.
  for (const char* name : {"SUDO_UID", "SUDO_GID", "PKEXEC_UID"}) m_environment.unset(name);
  m_uid = getuid();
  m_gid = getgid();
  const passwd* user = nullptr;
  if (geteuid() == 0 && (user = getpwnam(kUnprivilegedUser)) != nullptr) {
    m_foreign = true;
    m_uid = user->pw_uid;
    m_gid = user->pw_gid;
    m_environment.set("SUDO_UID", std::to_string(m_uid));
  } else {
    user = getpwuid(m_uid);
  }
  if (user) m_home = user->pw_dir;
  m_environment.set("XDG_CONFIG_HOME", usersFolder("config"));
  m_environment.set("XDG_STATE_HOME", usersFolder("state"));
  m_environment.set("XDG_RUNTIME_DIR", usersFolder("runtime"));
}

std::string TestUser::usersFolder(const std::string& name) const {
  const std::string path = m_dir.file(name);
  std::filesystem::create_directory(path);
  chmod(path.c_str(), 0700);
  if (lchown(path.c_str(), m_uid, m_gid) != 0) return {};
  return path;
}

uint32_t TestUser::ownerOf(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uint32_t>(-1);
}

}  // namespace testsupport
