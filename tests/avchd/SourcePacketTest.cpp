/*
 * Checks the readers that pull facts straight out of one 192-byte source packet: class, arrival
 * stamp, decode time, picture type, PES payload size and program map contents. Packets come from
 * the support builders, and several tests then overwrite single bytes by position. Positions count
 * from the 4-byte arrival stamp, so the sync byte is byte 4, the adaptation control sits in byte 7
 * and, without an adaptation field, the payload begins at byte 8.
 */
#include <gtest/gtest.h>

#include "avchd/SourcePacket.h"
#include "tests/support/avchd/TsPackets.h"

using namespace testsupport;

namespace {

// Cuts or pads the payload to exactly 184 bytes, so the PES header begins at byte 8, where the
// tests patch it. The 0xAA padding cannot form a start code, so no stray NAL unit follows the
// elementary stream.
Packet videoPes(std::optional<uint64_t> pts, std::optional<uint64_t> dts, const Bytes& es = {}) {
  Bytes payload = pesHeader(0xE0, 0, pts, dts);
  payload.insert(payload.end(), es.begin(), es.end());
  payload.resize(184, 0xAA);
  return makePacket({.pid = kPidVideo, .pusi = true}, payload);
}

Packet pmtPacket(const Bytes& section) { return makePacket({.pid = kPidPmt, .pusi = true}, psiPayload(section)); }

}  // namespace

struct ClassCase {
  uint16_t pid;
  int cls;
};

class PacketClass : public testing::TestWithParam<ClassCase> {};

TEST_P(PacketClass, ComesFromThePid) {
  const Packet packet = makePacket({.pid = GetParam().pid});
  EXPECT_EQ(classifyPacket(packet.data()), GetParam().cls);
}

// 0x1104 and 0x1202 lie directly behind the accepted PIDs 0x1103 and 0x1201, so a range that is
// one too wide fails here.
INSTANTIATE_TEST_SUITE_P(Pids, PacketClass,
                         testing::Values(ClassCase{0x0000, 20}, ClassCase{0x0100, 21}, ClassCase{0x001F, 22},
                                         ClassCase{0x1001, 23}, ClassCase{0x1011, 24}, ClassCase{0x1012, 25},
                                         ClassCase{0x1100, 26}, ClassCase{0x1103, 29}, ClassCase{0x1200, 30},
                                         ClassCase{0x1201, 31}, ClassCase{0x1400, 32}, ClassCase{0x1401, 33},
                                         ClassCase{0x1FFF, 34}, ClassCase{0x1104, 0}, ClassCase{0x1202, 0},
                                         ClassCase{0x0011, 0}));

TEST(SourcePacket, CopyPermissionSyncByteOrScramblingMakeAnyPacketInvalid) {
  for (const int byte : {0, 4, 7}) {
    Packet packet = makePacket({.pid = kPidVideo});
    // Bit 0x40 is a copy permission bit in byte 0 and a scrambling bit in byte 7. The sync byte
    // 0x47 already has that bit set, so it gets a wrong value instead.
    packet[byte] = byte == 4 ? 0x46 : static_cast<uint8_t>(packet[byte] | 0x40);
    EXPECT_EQ(classifyPacket(packet.data()), 0) << "byte " << byte;
  }
}

TEST(SourcePacket, ArrivalStampDifferenceWrapsAt30Bits) {
  // 256 ticks remain before the wrap and 2000 follow it, which makes 2256; a plain 32-bit
  // subtraction would give a far larger number.
  EXPECT_EQ(atsDifference((1u << 30) - 256, 2000), 2256u);
  EXPECT_EQ(atsDifference(100, 2356), 2256u);
  Packet packet = makePacket({.ats = 0x3FFFFFFF});
  packet[0] |= 0xC0;  // the copy permission bits are not part of the stamp
  EXPECT_EQ(packetAts(packet.data()), 0x3FFFFFFFu);
}

TEST(SourcePacket, DecodeTimeIsTheDtsWhenThereIsOneAndKeepsTheLow32Bits) {
  const uint64_t wrapped = (uint64_t{1} << 32) + 5;
  EXPECT_EQ(packetDecodeTime(AVC_PACKET_VIDEO, videoPes(wrapped, std::nullopt).data()), 5u);
  EXPECT_EQ(packetDecodeTime(AVC_PACKET_VIDEO, videoPes(9000, 6000).data()), 6000u);
  // Audio carries no DTS: its decode time is the PTS.
  const Packet audio = makePacket({.pid = kPidAudio, .pusi = true}, pesHeader(0xBD, 100, 9000, 6000));
  EXPECT_EQ(packetDecodeTime(AVC_PACKET_AUDIO_1, audio.data()), 9000u);
}

TEST(SourcePacket, PtsDtsBits01GiveNoTime) {
  Packet packet = videoPes(9000, std::nullopt);
  // The top two bits of this PES header byte say which times follow; 0x40 makes them 01, a value
  // the standard forbids. The PTS bytes are still in place, so the flags alone must decide.
  packet[8 + 7] = 0x40;
  EXPECT_FALSE(packetDecodeTime(AVC_PACKET_VIDEO, packet.data()));
}

TEST(SourcePacket, PictureTypeComesFromTheAccessUnitDelimiter) {
  Bytes es = {0x00, 0x00, 0x01, 0x67, 0x42};  // another NAL first is skipped
  const Bytes aud = accessUnitDelimiter(1);
  es.insert(es.end(), aud.begin(), aud.end());
  EXPECT_EQ(pictureType(videoPes(9000, std::nullopt, es).data()), 1);
  EXPECT_EQ(pictureType(videoPes(9000, 6000, accessUnitDelimiter(0)).data()), 0);
  EXPECT_EQ(pictureType(videoPes(9000, 6000, accessUnitDelimiter(5)).data()), 3);
  EXPECT_EQ(pictureType(videoPes(9000, 6000).data()), 3);
}

// Lying adaptation field lengths leave the payload, and whatever is read from it, absent.
TEST(SourcePacket, AdaptationFieldFillingThePacketLeavesNothingToRead) {
  Packet packet = videoPes(9000, 6000, accessUnitDelimiter(0));
  // Sets the adaptation control to 11, field plus payload, so byte 8 is now read as the field's
  // length. A length of 183 and its own byte fill the 184 bytes; 200 and 255 reach past the
  // packet.
  packet[7] = static_cast<uint8_t>((packet[7] & 0xCF) | 0x30);
  for (const uint8_t length : {183, 200, 255}) {
    packet[8] = length;
    EXPECT_FALSE(payloadStart(packet.data()));
    EXPECT_FALSE(packetDecodeTime(AVC_PACKET_VIDEO, packet.data()));
    EXPECT_FALSE(pesPacketLength(AVC_PACKET_VIDEO, packet.data()));
    EXPECT_EQ(pictureType(packet.data()), 3);
    EXPECT_EQ(pesPayloadBytes(AVC_PACKET_VIDEO, packet.data()), 0u);
  }
  packet[8] = 170;  // the PES header would run past the packet
  EXPECT_FALSE(packetDecodeTime(AVC_PACKET_VIDEO, packet.data()));
}

TEST(SourcePacket, PesPayloadBytesCountFromAfterTheLengthField) {
  const Packet start = makePacket({.pid = kPidAudio, .pusi = true}, Bytes(184, 0));
  // 184 payload bytes less the 6 of start code, stream id and length field.
  EXPECT_EQ(pesPayloadBytes(AVC_PACKET_AUDIO_1, start.data()), 178u);
  const Packet middle = makePacket({.pid = kPidAudio, .adaptation = Bytes{0x00, 0xFF, 0xFF}}, Bytes(180, 0));
  // No PES starts here, so no header is taken off: 184 less the length byte and 3 adaptation
  // bytes.
  EXPECT_EQ(pesPayloadBytes(AVC_PACKET_AUDIO_1, middle.data()), 180u);
  EXPECT_EQ(pesPayloadBytes(AVC_PACKET_PMT, start.data()), 0u);
}

TEST(SourcePacket, PmtFrameRateNeedsTheHdmvRegistrationDescriptor) {
  EXPECT_EQ(readPmt(pmtPacket(avchdPmtSection(3, 4)).data()).frameRateCode, 4);
  // Without the descriptor the byte 13 after the entry belongs to the next entry: no code.
  const Bytes bare = pmtSection(1, kPidPcr, {}, {{0x1B, kPidVideo, {}}, {0x81, kPidAudio, hdmvAudioDescriptor(0x81)}});
  EXPECT_FALSE(readPmt(pmtPacket(bare).data()).frameRateCode);
  EXPECT_FALSE(readPmt(pmtPacket(avchdPmtSection(3, 5)).data()).frameRateCode);
  EXPECT_FALSE(readPmt(pmtPacket(avchdPmtSection(3, 4)).data()).graphics);
  // The graphics entry comes first, so the walk has to step over it to reach the rate code 7 of
  // the video entry.
  const Bytes withGraphics = pmtSection(1, kPidPcr, {}, {{0x91, 0x1400, {}}, {0x1B, kPidVideo, hdmvVideoDescriptor(3, 7, 3)}});
  const PmtFacts facts = readPmt(pmtPacket(withGraphics).data());
  EXPECT_TRUE(facts.graphics);
  EXPECT_EQ(facts.frameRateCode, 7);
}

TEST(SourcePacket, PmtWalkStaysInsideThePacket) {
  // A section and an entry whose lengths point past the packet.
  Bytes section = pmtSection(1, kPidPcr, {}, {{0x1B, kPidVideo, Bytes(150, 0x05)}});
  Packet packet = pmtPacket(section);
  // The two bytes make the section length 0xFFF, 4095 bytes, far more than the packet holds.
  packet[8 + 2] = 0xBF;
  packet[8 + 3] = 0xFF;
  EXPECT_FALSE(readPmt(packet.data()).frameRateCode);
  packet[8 + 11] = 0xFF;  // program info running past the end
  EXPECT_FALSE(readPmt(packet.data()).graphics);
}
