// Which sectors a first scan of the card may leave out of the stream salvage: those in which no
// fragment can begin or go on, told from their bytes alone, kept as a map of 6144-byte units.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "avchd/CSpaceBitmap.h"
#include "avchd/FragmentScan.h"
#include "avchd/PacketUnitMap.h"
#include "tests/support/avchd/TsPackets.h"

namespace {

using testsupport::Bytes;

constexpr uint32_t kSector = 512;

// Video packets one after another, as a stream lays them on the card.
Bytes packets(int count) {
  Bytes bytes;
  for (int i = 0; i < count; ++i) {
    const testsupport::PacketFields fields{
        .ats = 1000u + 2256u * i, .pid = testsupport::kPidVideo, .cc = static_cast<uint8_t>(i % 16)};
    const auto packet = testsupport::makePacket(fields, Bytes(184, 0x11));
    bytes.insert(bytes.end(), packet.begin(), packet.end());
  }
  return bytes;
}

// A sector of zeros with one valid packet at the offset.
Bytes sectorWithPacketAt(uint32_t offset) {
  Bytes sector(kSector, 0);
  const Bytes packet = packets(1);
  std::memcpy(sector.data() + offset, packet.data(), kSector - offset < 192 ? kSector - offset : 192);
  return sector;
}

std::string setSectors(const CSpaceBitmap& bitmap) {
  std::string bits;
  for (uint32_t s = 0; s < bitmap.bitCount(); ++s) bits += bitmap.test(s) ? '1' : '0';
  return bits;
}

}  // namespace

// A stream laid from a sector on has its packets 0, 64 or 128 bytes into each sector after.
TEST(FragmentStart, ASectorOfAStreamMayBeginOrContinueAFragmentWhenItsFirstPacketIsWhereTheWalkLooks) {
  const Bytes stream = packets(16);
  for (uint32_t phase = 0; phase < 192; ++phase) {
    const uint32_t firstPacket = (192 - phase) % 192;
    EXPECT_EQ(FragmentScan::mayBeginOrContinueAt(stream.data() + phase, kSector), firstPacket == 0 || firstPacket >= 64)
        << "a sector " << phase << " bytes into the stream";
  }
  for (uint32_t sector = 0; sector < 6; ++sector)
    EXPECT_TRUE(FragmentScan::mayBeginOrContinueAt(stream.data() + sector * kSector, kSector)) << sector;
}

TEST(FragmentStart, OnlyAPacketWhereTheWalkLooksCounts) {
  struct Case {
    uint32_t offset;
    bool counts;
  };
  // A start is tried at 0, 64 and 128, a unit that goes on at 0 and at 64 to 191.
  for (const Case c : {Case{0, true}, {1, false}, {10, false}, {63, false}, {64, true}, {100, true}, {128, true},
                       {191, true}, {192, false}, {300, false}})
    EXPECT_EQ(FragmentScan::mayBeginOrContinueAt(sectorWithPacketAt(c.offset).data(), kSector), c.counts)
        << "a packet at " << c.offset;
  EXPECT_FALSE(FragmentScan::mayBeginOrContinueAt(Bytes(kSector, 0).data(), kSector));
  // Sync bytes everywhere, but no packet a walk would take.
  EXPECT_FALSE(FragmentScan::mayBeginOrContinueAt(Bytes(kSector, 0x47).data(), kSector));
}

TEST(FragmentStart, ASectorTooShortToTellIsKept) {
  EXPECT_TRUE(FragmentScan::mayBeginOrContinueAt(Bytes(198, 0).data(), 198));
}

// Four units of 12 sectors; sector 13 holds a packet, so unit 1 (sectors 12 to 23) stays.
TEST(PacketUnitMap, WithdrawsOnlyNotedSectorsWhoseUnitHoldsNoPacket) {
  Bytes card(48 * kSector, 0);
  const Bytes packet = sectorWithPacketAt(64);
  std::memcpy(card.data() + 13 * kSector, packet.data(), kSector);
  struct Case {
    const char* what;
    uint64_t noteFirst, noteCount, withdrawFirst, withdrawCount;
    std::string kept;
  };
  const std::string all(48, '1');
  const Case cases[] = {
      {"sectors 0 to 39 noted and withdrawn", 0, 40, 0, 40,
       std::string(12, '0') + std::string(12, '1') + std::string(16, '0') + std::string(8, '1')},
      {"a run that starts and ends inside units", 5, 15, 5, 15,
       std::string(5, '1') + std::string(7, '0') + std::string(36, '1')},
      {"the packet's unit noted only after the packet", 14, 10, 14, 10,
       std::string(14, '1') + std::string(10, '0') + std::string(24, '1')},
      {"nothing withdrawn", 0, 48, 0, 0, all},
  };
  for (const Case& c : cases) {
    PacketUnitMap map(48, kSector);
    map.note(c.noteFirst, static_cast<uint32_t>(c.noteCount), card.data() + c.noteFirst * kSector);
    CSpaceBitmap candidates(48);
    map.withdrawFrom(candidates, c.withdrawFirst, c.withdrawCount);
    EXPECT_EQ(setSectors(candidates), c.kept) << c.what;
  }
}

TEST(PacketUnitMap, UnitsFollowTheSectorSize) {
  // 2048-byte sectors: three to a unit.
  Bytes card(6 * 2048, 0);
  const Bytes packet = packets(1);
  std::memcpy(card.data() + 4 * 2048, packet.data(), packet.size());
  PacketUnitMap map(6, 2048);
  map.note(0, 6, card.data());
  CSpaceBitmap candidates(6);
  map.withdrawFrom(candidates, 0, 6);
  EXPECT_EQ(setSectors(candidates), "000111");
  // 4096 bytes do not divide a unit: nothing is ever withdrawn.
  PacketUnitMap none(3, 4096);
  none.note(0, 3, Bytes(3 * 4096, 0).data());
  CSpaceBitmap all(3);
  none.withdrawFrom(all, 0, 3);
  EXPECT_EQ(setSectors(all), "111");
}

TEST(PacketUnitMap, SectorsBeyondTheBitmapAreLeftAlone) {
  PacketUnitMap map(48, kSector);
  map.note(0, 48, Bytes(48 * kSector, 0).data());
  CSpaceBitmap shorter(30);
  map.withdrawFrom(shorter, 0, 48);
  EXPECT_EQ(setSectors(shorter), std::string(30, '0'));
}
