#pragma once
// A lock the owning thread may take again, as a Windows critical section allows.
#include <mutex>

namespace platform {

class RecursiveLock {
 public:
  void lock() { m_mutex.lock(); }
  void unlock() { m_mutex.unlock(); }

 private:
  std::recursive_mutex m_mutex;
};

}  // namespace platform
