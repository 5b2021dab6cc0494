#pragma once
// The scan's progress, 0 to 100, written by the scan and read by the thread that shows it. The card
// walk counts for 100 of every 110 parts; the passes after it complete the rest.
#include <atomic>
#include <cstdint>

class ScanProgress {
 public:
  void start(uint64_t sectors) {
    m_total = sectors + sectors / 10;
    m_percent = 0;
  }
  void at(uint64_t sector) {
    if (m_total != 0) m_percent = static_cast<uint32_t>(sector * 100 / m_total);
  }
  void finish() {
    if (m_total != 0) m_percent = 100;
  }
  uint32_t percent() const { return m_percent; }

 private:
  uint64_t m_total = 0;
  std::atomic<uint32_t> m_percent{0};
};
