// The block-wise search of card sectors: it finds the first sector that passes, passes over those
// that cannot be read, stops on cancel, and ends when the card goes away.
#include <gtest/gtest.h>

#include <atomic>

#include "common/QzSectorStream.h"
#include "fatrescue/SectorSearch.h"
#include "platform/ErrorCodes.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/ScriptedDisk.h"

namespace {

class SectorSearch : public testing::Test {
 protected:
  // A card of 10 000 sectors, sector s holding the bytes s & 0xFF, whose sectors `bad` fail with `code`.
  void open(uint64_t bad, uint32_t code) {
    QzSectorStream::ReleaseInstance();
    m_drive.reset();
    auto disk = std::make_shared<testsupport::ScriptedDisk>(10000, 512);
    disk->failure = [bad, code](uint64_t sector) { return sector == bad ? code : 0u; };
    m_disk = disk;
    m_drive = std::make_unique<testsupport::ScopedDrive>(testsupport::providedDrive('S', disk));
    QzSectorStream::GetInstance()->OpenDrive('S');
    disk->clearLog();
  }
  void TearDown() override {
    QzSectorStream::ReleaseInstance();
    m_drive.reset();
  }
  // Searches 3..end for a sector whose bytes are `value`.
  bool find(uint8_t value, uint64_t end, uint64_t& found) {
    return searchSectors(*QzSectorStream::GetInstance(), 3, end, m_cancel,
                         [value](uint64_t, const unsigned char* sector) { return sector[0] == value; }, found);
  }

  std::atomic<int> m_cancel{0};
  std::shared_ptr<testsupport::ScriptedDisk> m_disk;
  std::unique_ptr<testsupport::ScopedDrive> m_drive;
};

}  // namespace

TEST_F(SectorSearch, FindsTheFirstPassingSectorReadingInLargeBlocks) {
  open(UINT64_MAX, 0);
  uint64_t found = 0;
  ASSERT_TRUE(find(0x37, 10000, found));
  EXPECT_EQ(found, 0x37u);
  // one request of 1 MiB held it (the disk layer may split it at its own boundaries)
  uint64_t bytes = 0;
  for (uint32_t length : m_disk->readLengths()) bytes += length;
  EXPECT_LE(m_disk->readLengths().size(), 2u);
  EXPECT_EQ(bytes, 1u << 20);
  EXPECT_FALSE(find(0x02, 0x102, found));       // sector 2 lies before the range, 0x102 past its end
}

TEST_F(SectorSearch, PassesOverAnUnreadableSector) {
  open(0x37, ERROR_GEN_FAILURE);
  uint64_t found = 0;
  ASSERT_TRUE(find(0x37, 10000, found));
  EXPECT_EQ(found, 0x137u);
}

TEST_F(SectorSearch, StopsOnCancelAndEndsWhenTheCardGoes) {
  open(0x20, ERROR_NOT_READY);
  uint64_t found = 0;
  EXPECT_EQ(testsupport::errorOf([&] { find(0x37, 10000, found); }), ERROR_NOT_READY);
  m_cancel = 1;
  open(UINT64_MAX, 0);
  EXPECT_FALSE(find(0x37, 10000, found));
}
