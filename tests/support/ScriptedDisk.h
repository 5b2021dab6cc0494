#pragma once
// A disk of the tests' own: every byte of sector s holds (s & 0xFF), a rule says which sectors fail
// with which code, and every transfer is logged.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/MemoryCard.h"

namespace testsupport {

class ScriptedDisk final : public platform::ProvidedDisk {
 public:
  ScriptedDisk(uint64_t sectors, uint32_t sectorSize) : m_sectors(sectors), m_sectorSize(sectorSize) {}

  std::unique_ptr<platform::Disk> open() override;

  // The code with which a read touching the sector fails; 0 when it reads.
  std::function<uint32_t(uint64_t sector)> failure = [](uint64_t) { return 0u; };

  uint64_t sectors() const { return m_sectors; }
  uint32_t sectorSize() const { return m_sectorSize; }

  std::vector<uint32_t> readLengths() const;
  size_t writeCount() const;
  void clearLog();
  void logRead(uint32_t length);
  void logWrite();

 private:
  uint64_t m_sectors;
  uint32_t m_sectorSize;
  mutable std::mutex m_mutex;
  std::vector<uint32_t> m_readLengths;
  size_t m_writes = 0;
};

}  // namespace testsupport
