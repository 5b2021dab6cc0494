/*
 * Makes uniquely named folders and ties their removal, and a redirected TMPDIR, to an object's
 * life.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace testsupport {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "halvomend-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempDir::~TempDir() {
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

PrivateTemporaryFolder::PrivateTemporaryFolder() {
  if (const char* previous = std::getenv("TMPDIR")) {
    m_previous = previous;
    // Tells an unset TMPDIR from an empty one.
    m_hadPrevious = true;
  }
  setenv("TMPDIR", m_dir.path().c_str(), 1);
}

PrivateTemporaryFolder::~PrivateTemporaryFolder() {
  if (m_hadPrevious) setenv("TMPDIR", m_previous.c_str(), 1);
  else unsetenv("TMPDIR");
}

}  // namespace testsupport
