#pragma once
// A card in memory, opened on the sector stream for the life of a test, on which files are laid as
// runs of sectors or along cluster chains; every read the card sees is logged.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "fatrescue/FATTableInfo.h"
#include "tests/support/ScopedDrive.h"

namespace tifftest {

class RecordingCard final : public platform::ProvidedDisk {
 public:
  struct Read {
    uint64_t offset;
    uint32_t length;
  };

  std::unique_ptr<platform::Disk> open() override;

  std::vector<uint8_t> bytes;
  uint32_t sectorSize = 512;
  std::function<void()> onRead;  // called before every read

  void log(uint64_t offset, uint32_t length);
  std::vector<Read> reads() const;
  void clearReads();

 private:
  mutable std::mutex m_mutex;
  std::vector<Read> m_reads;
};

class TestCard {
 public:
  // A card of the given sectors, every byte `fill`, behind `letter` and opened on the sector stream.
  explicit TestCard(uint64_t sectors, uint32_t sectorSize = 512, uint8_t fill = 0xA5, char letter = 'T');
  ~TestCard();
  TestCard(const TestCard&) = delete;
  TestCard& operator=(const TestCard&) = delete;

  uint32_t sectorSize() const { return m_card->sectorSize; }
  uint64_t sectors() const { return m_card->bytes.size() / m_card->sectorSize; }
  RecordingCard& card() { return *m_card; }

  // Lays the bytes from the first byte of the sector on.
  void lay(uint64_t lba, const std::vector<uint8_t>& file);
  // Lays the bytes along the clusters, from sector sectorOffset of the first cluster on.
  void layAlongClusters(const FATTableInfo& table, const std::vector<uint32_t>& clusters, uint64_t sectorOffset,
                        const std::vector<uint8_t>& file);
  std::vector<uint8_t> bytesAt(uint64_t offset, size_t length) const;

  // The sectors of a chain from sector sectorOffset of its first cluster on.
  static std::set<uint64_t> chainSectors(const FATTableInfo& table, const std::vector<uint32_t>& clusters,
                                         uint64_t sectorOffset);
  // Every sector that a logged read touched and that is not in `allowed`.
  std::set<uint64_t> sectorsReadOutside(const std::set<uint64_t>& allowed) const;
  static std::set<uint64_t> sectorRange(uint64_t first, uint64_t last);

 private:
  std::shared_ptr<RecordingCard> m_card;
  std::unique_ptr<testsupport::ScopedDrive> m_drive;
};

}  // namespace tifftest
