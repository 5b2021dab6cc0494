#pragma once
// An exclusive lock on a file, held while the object lives. ctest runs every test in a process of its
// own, and the processes share the fixtures they make: the first makes one under the lock while the
// others wait for it.
#include <string>

namespace testsupport {

class FileLock {
 public:
  // The file is created when missing; a lock that cannot be taken fails the test.
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int m_fd = -1;
};

}  // namespace testsupport
