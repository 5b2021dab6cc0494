/*
 * Provides an in-memory card that logs each read, mounted under a drive letter for the shared
 * sector stream. TestCard owns the mount: its constructor registers the drive and opens it, and
 * its destructor undoes both. Tests lay files into the bytes, let a plug-in read through the
 * stream, and then compare the log with the sectors it was allowed to touch.
 */
#include "tests/plugins/tiff/TestCard.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "common/QzSectorStream.h"

namespace tifftest {

namespace {

// Holds a shared pointer to the card, so bytes and log outlive the disk and stay open to the test.
class RecordingDisk final : public platform::Disk {
 public:
  explicit RecordingDisk(std::shared_ptr<RecordingCard> card) : m_card(std::move(card)) {}

  uint64_t length() const override { return m_card->bytes.size(); }
  uint32_t sectorSize() const override { return m_card->sectorSize; }

  bool readAt(uint64_t offset, void* buffer, uint32_t length, uint32_t& bytesRead) override {
    // Called before the log's mutex is taken, so the hook may itself ask for reads() without
    // locking up.
    if (m_card->onRead) m_card->onRead();
    m_card->log(offset, length);
    const uint64_t size = m_card->bytes.size();
    // A read across the end is shortened: on a card of 1024 bytes, 512 bytes from offset 768 give
    // 256. At or past the end it gives 0 and still succeeds.
    bytesRead = offset >= size ? 0 : static_cast<uint32_t>(std::min<uint64_t>(length, size - offset));
    if (bytesRead) std::memcpy(buffer, m_card->bytes.data() + offset, bytesRead);
    return true;
  }

  bool writeAt(uint64_t, const void*, uint32_t, uint32_t&) override {
    throw std::logic_error("the card was written to");
  }

 private:
  std::shared_ptr<RecordingCard> m_card;
};

}  // namespace

std::unique_ptr<platform::Disk> RecordingCard::open() {
  // shared_from_this requires the card to be owned by a shared_ptr already, as it is in TestCard.
  return std::make_unique<RecordingDisk>(std::static_pointer_cast<RecordingCard>(shared_from_this()));
}

void RecordingCard::log(uint64_t offset, uint32_t length) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_reads.push_back({offset, length});
}

// Returns a copy made under the lock, so the caller can walk it while reads go on.
std::vector<RecordingCard::Read> RecordingCard::reads() const {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_reads;
}

void RecordingCard::clearReads() {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_reads.clear();
}

TestCard::TestCard(uint64_t sectors, uint32_t sectorSize, uint8_t fill, char letter)
    : m_card(std::make_shared<RecordingCard>()) {
  m_card->sectorSize = sectorSize;
  m_card->bytes.assign(sectors * sectorSize, fill);
  // The stream is a single shared instance, so an earlier one is dropped before the new drive is
  // provided. The log is cleared last, which leaves out the reads made by opening.
  QzSectorStream::ReleaseInstance();
  m_drive = std::make_unique<testsupport::ScopedDrive>(testsupport::providedDrive(letter, m_card));
  QzSectorStream::GetInstance()->OpenDrive(letter);
  m_card->clearReads();
}

TestCard::~TestCard() {
  // The stream goes before the drive it has open.
  QzSectorStream::ReleaseInstance();
  m_drive.reset();
}

void TestCard::lay(uint64_t lba, const std::vector<uint8_t>& file) {
  const uint64_t offset = lba * sectorSize();
  if (offset + file.size() > m_card->bytes.size()) throw std::out_of_range("the file does not fit on the card");
  std::copy(file.begin(), file.end(), m_card->bytes.begin() + static_cast<ptrdiff_t>(offset));
}

void TestCard::layAlongClusters(const FATTableInfo& table, const std::vector<uint32_t>& clusters,
                                uint64_t sectorOffset, const std::vector<uint8_t>& file) {
  const uint64_t spc = table.getSectorPerCluster();
  size_t done = 0;
  // Counts sectors from the start of the chain. With 4 sectors per cluster, logical sector 6 is
  // sector 2 of the second cluster. The last piece may be shorter than a sector, and the bytes
  // behind it keep their old content.
  for (uint64_t logical = sectorOffset; done < file.size(); ++logical) {
    if (logical / spc >= clusters.size()) throw std::out_of_range("the file does not fit into the chain");
    const uint64_t lba = table.convertClusterToLBA(clusters[logical / spc]) + logical % spc;
    const size_t count = std::min<size_t>(sectorSize(), file.size() - done);
    std::copy_n(file.begin() + static_cast<ptrdiff_t>(done), count,
                m_card->bytes.begin() + static_cast<ptrdiff_t>(lba * sectorSize()));
    done += count;
  }
}

std::vector<uint8_t> TestCard::bytesAt(uint64_t offset, size_t length) const {
  return {m_card->bytes.begin() + static_cast<ptrdiff_t>(offset),
          m_card->bytes.begin() + static_cast<ptrdiff_t>(offset + length)};
}

// Covers the chain from sectorOffset to its last cluster's end, using the same mapping as
// layAlongClusters.
std::set<uint64_t> TestCard::chainSectors(const FATTableInfo& table, const std::vector<uint32_t>& clusters,
                                          uint64_t sectorOffset) {
  std::set<uint64_t> sectors;
  const uint64_t spc = table.getSectorPerCluster();
  for (uint64_t logical = sectorOffset; logical < clusters.size() * spc; ++logical)
    sectors.insert(table.convertClusterToLBA(clusters[logical / spc]) + logical % spc);
  return sectors;
}

std::set<uint64_t> TestCard::sectorRange(uint64_t first, uint64_t last) {
  std::set<uint64_t> sectors;
  // Both ends are included; a first beyond last gives an empty set.
  for (uint64_t s = first; s <= last; ++s) sectors.insert(s);
  return sectors;
}

std::set<uint64_t> TestCard::sectorsReadOutside(const std::set<uint64_t>& allowed) const {
  std::set<uint64_t> outside;
  for (const auto& read : m_card->reads()) {
    const uint64_t first = read.offset / sectorSize();
    // The last sector comes from the read's last byte: 100 bytes from offset 1000 touch sectors 1
    // and 2 at 512 bytes each. A read of length 0 counts as one byte, which keeps the subtraction
    // from falling before its start.
    const uint64_t last = (read.offset + std::max<uint32_t>(read.length, 1) - 1) / sectorSize();
    for (uint64_t s = first; s <= last; ++s)
      if (!allowed.count(s)) outside.insert(s);
  }
  return outside;
}

}  // namespace tifftest
