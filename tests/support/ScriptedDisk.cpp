/*
 * Answers reads from a formula and a failure rule instead of stored data. Each view that open()
 * makes shares ownership of the one ScriptedDisk, so all views follow the same rule and add to the
 * same log. Writes are counted and reported as complete, but change nothing that a later read
 * returns. The mutex guards the log only.
 */
#include "tests/support/ScriptedDisk.h"

#include <algorithm>
#include <cstring>

#include "platform/LastError.h"

namespace testsupport {

namespace {

class ScriptedDiskView final : public platform::Disk {
 public:
  explicit ScriptedDiskView(std::shared_ptr<ScriptedDisk> disk) : m_disk(std::move(disk)) {}

  uint64_t length() const override { return m_disk->sectors() * m_disk->sectorSize(); }
  uint32_t sectorSize() const override { return m_disk->sectorSize(); }

  bool readAt(uint64_t offset, void* buffer, uint32_t length, uint32_t& bytesRead) override {
    // Logged before anything can fail, with the length asked for rather than the length delivered.
    m_disk->logRead(length);
    bytesRead = 0;
    const uint64_t size = this->length();
    // A read past the end succeeds with 0 bytes, and one across it is cut short: on 10 sectors of
    // 512, 1024 bytes at 4608 give 512.
    const uint32_t readable = offset >= size ? 0 : static_cast<uint32_t>(std::min<uint64_t>(length, size - offset));
    const uint64_t first = offset / sectorSize();
    const uint64_t sectors = (readable + sectorSize() - 1) / sectorSize();
    for (uint64_t s = first; s < first + sectors; ++s) {
      // The first failing sector fails the whole read: bytesRead stays 0 and the buffer is
      // untouched.
      if (const uint32_t code = m_disk->failure(s)) {
        platform::setLastError(code);
        return false;
      }
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (uint32_t i = 0; i < readable; ++i) bytes[i] = static_cast<unsigned char>((offset + i) / sectorSize());
    bytesRead = readable;
    return true;
  }

  bool writeAt(uint64_t, const void*, uint32_t length, uint32_t& bytesWritten) override {
    m_disk->logWrite();
    bytesWritten = length;
    return true;
  }

 private:
  std::shared_ptr<ScriptedDisk> m_disk;
};

}  // namespace

std::unique_ptr<platform::Disk> ScriptedDisk::open() {
  // The disk must already be owned by a shared_ptr for shared_from_this to work.
  return std::make_unique<ScriptedDiskView>(std::static_pointer_cast<ScriptedDisk>(shared_from_this()));
}

std::vector<uint32_t> ScriptedDisk::readLengths() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_readLengths;
}

size_t ScriptedDisk::writeCount() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_writes;
}

void ScriptedDisk::clearLog() {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_readLengths.clear();
  m_writes = 0;
}

void ScriptedDisk::logRead(uint32_t length) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_readLengths.push_back(length);
}

void ScriptedDisk::logWrite() {
  std::lock_guard<std::mutex> guard(m_mutex);
  ++m_writes;
}

}  // namespace testsupport
