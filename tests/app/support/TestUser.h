#pragma once
// The invoking user of a wizard test: their configuration, state and runtime folders are folders of
// theirs in a folder of the test's own, and when the test runs as root the program runs for an
// unprivileged user (nobody, through SUDO_UID), so that whatever it makes for the user is seen to
// become theirs. Nobody's home does not exist, so nothing may fall back to it.
#include <cstdint>
#include <string>

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace testsupport {

class TestUser {
 public:
  TestUser();

  // The program runs as root for another user.
  bool foreign() const { return m_foreign; }
  uint32_t uid() const { return m_uid; }
  uint32_t gid() const { return m_gid; }
  std::string home() const { return m_home; }

  // The test's folder (readable by the user) and the user's base folders in it.
  const std::filesystem::path& root() const { return m_dir.path(); }
  std::string configFolder() const { return m_dir.file("config"); }
  std::string stateFolder() const { return m_dir.file("state"); }
  std::string runtimeFolder() const { return m_dir.file("runtime"); }

  // A folder in the test's folder that belongs to the user (made when missing), as their own would.
  std::string usersFolder(const std::string& name) const;

  // The owner of a file, without following a link.
  static uint32_t ownerOf(const std::string& path);

  ScopedEnvironment& environment() { return m_environment; }

 private:
  TempDir m_dir;
  ScopedEnvironment m_environment;
  bool m_foreign = false;
  uint32_t m_uid = 0;
  uint32_t m_gid = 0;
  std::string m_home;
};

}  // namespace testsupport
