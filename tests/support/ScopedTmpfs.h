#pragma once
// A small file system of a known size for one test: a tmpfs mounted on a folder of its own and
// unmounted at the end. Mounting needs root; a test skips when mounted() is false.
#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace testsupport {

class ScopedTmpfs {
 public:
  explicit ScopedTmpfs(uint64_t bytes);
  ~ScopedTmpfs();
  ScopedTmpfs(const ScopedTmpfs&) = delete;
  ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

  bool mounted() const { return m_mounted; }
  const std::filesystem::path& path() const { return m_dir.path(); }
  std::string file(const std::string& name) const { return m_dir.file(name); }

 private:
  TempDir m_dir;
  bool m_mounted = false;
};

}  // namespace testsupport
