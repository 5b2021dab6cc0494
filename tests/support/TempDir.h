#pragma once
// A private folder for one test, removed with everything in it at the end.
#include <filesystem>
#include <string>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::string file(const std::string& name) const { return (m_path / name).string(); }

 private:
  std::filesystem::path m_path;
};

// TMPDIR points into a folder of the test's own while it lives, so that what a program keeps in
// its temporary folder (the controller's work folder and archives) is the test's alone.
class PrivateTemporaryFolder {
 public:
  PrivateTemporaryFolder();
  ~PrivateTemporaryFolder();
  PrivateTemporaryFolder(const PrivateTemporaryFolder&) = delete;
  PrivateTemporaryFolder& operator=(const PrivateTemporaryFolder&) = delete;
  std::string path() const { return m_dir.path().string() + "/"; }

 private:
  TempDir m_dir;
  std::string m_previous;
  bool m_hadPrevious = false;
};

}  // namespace testsupport
