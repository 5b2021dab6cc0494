/*
 * Serves disk reads and writes from a byte vector in memory. Each opened disk shares ownership of
 * the card, so disks opened from one card see each other's writes.
 */
#include "MemoryCard.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

class MemoryDisk final : public Disk {
 public:
  explicit MemoryDisk(std::shared_ptr<MemoryCard> card) : m_card(std::move(card)) {}

  uint64_t length() const override { return m_card->bytes.size(); }
  uint32_t sectorSize() const override { return m_card->sectorSize; }

  bool readAt(uint64_t offset, void* buffer, uint32_t length, uint32_t& bytesRead) override {
    bytesRead = static_cast<uint32_t>(available(offset, length));
    // At or past the end nothing is copied, and no pointer beyond the bytes is formed.
    if (bytesRead) std::memcpy(buffer, m_card->bytes.data() + offset, bytesRead);
    return true;
  }

  bool writeAt(uint64_t offset, const void* buffer, uint32_t length, uint32_t& bytesWritten) override {
    bytesWritten = static_cast<uint32_t>(available(offset, length));
    if (bytesWritten) std::memcpy(m_card->bytes.data() + offset, buffer, bytesWritten);
    return true;
  }

 private:
  uint64_t available(uint64_t offset, uint32_t length) const {
    const uint64_t size = m_card->bytes.size();
    // Transfers are cut at the end, not failed: with 1000 bytes, 512 at offset 900 become 100.
    return offset >= size ? 0 : std::min<uint64_t>(length, size - offset);
  }

  std::shared_ptr<MemoryCard> m_card;
};

}  // namespace

std::unique_ptr<Disk> MemoryCard::open() {
  // The card must already be owned by a shared pointer, otherwise shared_from_this throws.
  return std::make_unique<MemoryDisk>(std::static_pointer_cast<MemoryCard>(shared_from_this()));
}

}  // namespace platform
