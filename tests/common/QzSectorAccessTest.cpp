/*
 * Checks the sector reads and writes below the stream: how lengths are checked, how large reads
 * are divided, and which failures a defect read survives. Requests go to a ScriptedDisk, which
 * logs read lengths and can fail chosen sectors through its failure function. Each sector is
 * filled with the low byte of its number, so one byte of the buffer tells which sector landed
 * there.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/QzException.h"
#include "common/QzSectorAccessImplementNt.h"
#include "platform/ErrorCodes.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/ScriptedDisk.h"

using testsupport::errorOf;
using testsupport::ScriptedDisk;

class SectorAccess : public testing::Test {
 protected:
  // The order of the members does the work: the disk must exist before it is put behind E, and E
  // before m_access opens it. clearLog then drops whatever the open itself read, so the log holds
  // the test's reads alone.
  SectorAccess() : m_card(testsupport::providedDrive('E', m_disk)), m_access('E') { m_disk->clearLog(); }

  std::shared_ptr<ScriptedDisk> m_disk = std::make_shared<ScriptedDisk>(8192, 512);
  testsupport::ScopedDrive m_card;
  QzSectorAccessImplementNt m_access;
};

TEST_F(SectorAccess, OneMebibyteReadIsOneMebibyteLessASectorThenTheRest) {
  std::vector<unsigned char> buffer(0x100000);
  EXPECT_EQ(m_access.ReadSector(buffer.data(), 0x100000, 0, 2048, nullptr), 0x100000u);
  // 2048 sectors are asked for; the first request carries 2047 of them, 1048064 bytes, and the
  // second the last one.
  EXPECT_EQ(m_disk->readLengths(), (std::vector<uint32_t>{0x100000 - 512, 512}));
  // Sector 2047 has the low byte 255, which shows that the second request was placed behind the
  // first.
  EXPECT_EQ(buffer[0x100000 - 1], static_cast<unsigned char>(2047));
}

// Four sectors need 2048 bytes and the buffer is said to have 2047. The empty log proves that the
// check comes before any device access.
TEST_F(SectorAccess, ShortBufferFailsBeforeTheDeviceIsTouched) {
  std::vector<unsigned char> buffer(4 * 512);
  EXPECT_EQ(errorOf([&] { m_access.ReadSector(buffer.data(), 4 * 512 - 1, 0, 4, nullptr); }), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(errorOf([&] { m_access.readDefect(buffer.data(), 4 * 512 - 1, 0, 4); }), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(errorOf([&] { m_access.ReadSector(nullptr, 512, 0, 1, nullptr); }), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(m_disk->readLengths().empty());
}

TEST_F(SectorAccess, LengthCheckDoesNotWrapAt32Bits) {
  std::vector<unsigned char> buffer(512);
  // 0x800000 sectors of 512 bytes are 2^32 bytes, which a 32-bit product would take for 0.
  EXPECT_EQ(errorOf([&] { m_access.ReadSector(buffer.data(), 512, 0, 0x800000, nullptr); }), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(errorOf([&] { m_access.readDefect(buffer.data(), 512, 0, 0x800000); }), ERROR_INVALID_PARAMETER);
}

// Writes are checked the other way round from reads: the bytes must fit into the sectors given.
// 100 bytes fit into one sector but not into none.
TEST_F(SectorAccess, ShortWriteIntoOneSectorPassesTheCheck) {
  std::vector<unsigned char> bytes(100, 0xAB);
  EXPECT_EQ(m_access.WriteSector(bytes.data(), 100, 3, 1, nullptr), 100u);
  EXPECT_EQ(errorOf([&] { m_access.WriteSector(bytes.data(), 100, 3, 0, nullptr); }), ERROR_INVALID_PARAMETER);
}

TEST_F(SectorAccess, DefectiveSectorIsZeroFilledAndAddsNoBytes) {
  // A result of 0 lets the sector be read; other values are the error it fails with.
  m_disk->failure = [](uint64_t sector) { return sector == 11 ? ERROR_INVALID_DATA : 0u; };
  std::vector<unsigned char> buffer(4 * 512, 0xEE);
  // The answer counts the bytes really read, 3 * 512 = 1536, though all 2048 bytes of the buffer
  // were set. A smaller count is thus the caller's sign of a defect.
  EXPECT_EQ(m_access.readDefect(buffer.data(), 4 * 512, 10, 4), 3u * 512);
  EXPECT_EQ(buffer[0], 10);
  for (int i = 512; i < 1024; ++i) ASSERT_EQ(buffer[i], 0) << i;
  EXPECT_EQ(buffer[1024], 12);
  EXPECT_EQ(buffer[1536], 13);
}

// ERROR_NOT_READY means the card is gone, not that one sector is bad, so the loop must stop. The
// 0xEE left in the places of sectors 12 and 13 shows they were not filled.
TEST_F(SectorAccess, VanishedCardEndsTheDefectReadAndLeavesLaterSectorsUnread) {
  m_disk->failure = [](uint64_t sector) { return sector == 11 ? ERROR_NOT_READY : 0u; };
  std::vector<unsigned char> buffer(4 * 512, 0xEE);
  EXPECT_EQ(errorOf([&] { m_access.readDefect(buffer.data(), 4 * 512, 10, 4); }), ERROR_NOT_READY);
  EXPECT_EQ(buffer[0], 10);
  EXPECT_EQ(buffer[1024], 0xEE);
  EXPECT_EQ(buffer[1536], 0xEE);
}

TEST_F(SectorAccess, TimeIsGivenOnlyWhereAskedFor) {
  std::vector<unsigned char> buffer(512);
  double seconds = -1;
  EXPECT_EQ(errorOf([&] { m_access.ReadSector(buffer.data(), 511, 0, 1, &seconds); }), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(seconds, -1);  // untouched by a read that fails its checks
  EXPECT_EQ(errorOf([&] { m_access.WriteSector(buffer.data(), 513, 0, 1, &seconds); }), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(seconds, 0);  // a write sets it first
  m_access.ReadSector(buffer.data(), 512, 0, 1, &seconds);
  EXPECT_GE(seconds, 0);
  EXPECT_NO_THROW(m_access.ReadSector(buffer.data(), 512, 0, 1, nullptr));
}

TEST_F(SectorAccess, ReadAtTheEndOfTheCardAnswersTheBytesThatWereThere) {
  std::vector<unsigned char> buffer(4 * 512);
  // The card ends with sector 8191, so two of the four sectors exist and 1024 bytes are reported
  // without an error.
  EXPECT_EQ(m_access.ReadSector(buffer.data(), 4 * 512, 8190, 4, nullptr), 2u * 512);
}

TEST_F(SectorAccess, ClosedCardFailsAsNotReady) {
  m_access.CloseDrive();
  std::vector<unsigned char> buffer(512);
  EXPECT_EQ(errorOf([&] { m_access.ReadSector(buffer.data(), 512, 0, 1, nullptr); }), ERROR_NOT_READY);
}
