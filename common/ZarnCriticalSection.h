/*
 * Wraps the platform's recursive lock for release by hand, or by a guard whose destructor also
 * runs when an exception leaves the scope.
 */
#pragma once
// A critical section the owning thread may enter again.
#include "platform/RecursiveLock.h"

class ZarnCriticalSection {
 public:
  ZarnCriticalSection() = default;
  virtual ~ZarnCriticalSection() = default;
  ZarnCriticalSection(const ZarnCriticalSection&) = delete;
  ZarnCriticalSection& operator=(const ZarnCriticalSection&) = delete;

  // A thread that enters twice must also leave twice before others get in.
  void Lock() { m_section.lock(); }
  void Unlock() { m_section.unlock(); }

 private:
  platform::RecursiveLock m_section;
};

// Holds a critical section for one scope.
class ZarnCriticalSectionLock {
 public:
  explicit ZarnCriticalSectionLock(ZarnCriticalSection& section) : m_section(section) { m_section.Lock(); }
  ~ZarnCriticalSectionLock() { m_section.Unlock(); }
  // A copied guard would unlock the section a second time.
  ZarnCriticalSectionLock(const ZarnCriticalSectionLock&) = delete;
  ZarnCriticalSectionLock& operator=(const ZarnCriticalSectionLock&) = delete;

 private:
  ZarnCriticalSection& m_section;
};
