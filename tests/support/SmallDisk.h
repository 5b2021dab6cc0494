#pragma once
// A folder on a file system of its own with room for only a few bytes, to make writes fail with a
// full disk. It is a tmpfs mounted in a mount namespace private to the test process, so it goes
// away with the process whatever happens; where the test may not mount (not root), it is absent.
#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/MountNamespace.h"
#include "tests/support/TempDir.h"

namespace testsupport {

class SmallDisk {
 public:
  explicit SmallDisk(uint64_t bytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return m_mounted; }
  // The mounted folder, ending in '/'.
  std::string folder() const { return m_dir.path().string() + "/"; }
  const std::filesystem::path& path() const { return m_dir.path(); }
  std::string file(const std::string& name) const { return m_dir.file(name); }

 private:
  TempDir m_dir;
  bool m_mounted = false;
};

}  // namespace testsupport

// Skips the current test when the small disk could not be mounted.
#define REQUIRE_SMALL_DISK(disk) \
  if (!(disk).mounted()) GTEST_SKIP() << "skipped: a small tmpfs cannot be mounted here (needs root)"
