#pragma once
// The lock that lets one instance of the program run at a time for a user: a lock file in the
// user's runtime folder (their state folder where they have none), held until it is released or the
// process ends, however it ends.
#include <string>

namespace host {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock of that name. False when another holder has it, or when its file cannot be made
  // (also a link or anything but a plain file of the user's in its place).
  bool acquire(const std::string& name);
  void release();
  bool held() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

}  // namespace host
