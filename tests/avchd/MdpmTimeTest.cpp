/*
 * Checks how a recording time is located in a video packet and decoded from its tags. The packet
 * tests build a 192-byte source packet around an SEI message, let findMdpmStart give the offset of
 * the data and pass the rest of the packet to decodeMdpm; the table tests call decodeMdpm on bare
 * tag data. Both suites run under a fixed time zone that is put back afterwards, because the
 * decoded value depends on the process-wide zone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

#include "avchd/MdpmTime.h"
#include "avchd/SourcePacket.h"
#include "tests/support/avchd/TsPackets.h"

using namespace testsupport;

namespace {

// Recording times are local times: these tests run in a zone two hours east of UTC.
template <typename Base>
class InZoneTwoHoursEast : public Base {
 public:
  static void SetUpTestSuite() {
    const char* zone = std::getenv("TZ");
    // The value is copied because the later setenv may invalidate the pointer from getenv. Whether
    // the variable existed is kept apart, since an unset zone and an empty one are restored
    // differently.
    saved = zone ? zone : "";
    hadZone = zone != nullptr;
    // POSIX zone strings count westward, so -2 means two hours east: 10:30:59 local is 08:30:59
    // UTC. tzset makes the C library read the new value.
    setenv("TZ", "EET-2", 1);
    tzset();
  }
  static void TearDownTestSuite() {
    if (hadZone) {
      setenv("TZ", saved.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Static members of a template exist once per instantiation, so each suite saves and restores
  // its own copy.
  static inline std::string saved;
  static inline bool hadZone = false;
};

constexpr int64_t kTwoHours = 7200;

// A video packet whose elementary stream holds the MDPM SEI right after the access unit delimiter.
Packet packetWithSei(const Bytes& sei) {
  Bytes payload = pesHeader(0xE0, 0, 9000, std::nullopt);
  const Bytes aud = accessUnitDelimiter(0);
  payload.insert(payload.end(), aud.begin(), aud.end());
  payload.insert(payload.end(), sei.begin(), sei.end());
  // Fills the payload with zeros to the 184 bytes a transport packet holds, and cuts off whatever
  // of a long SEI goes beyond them.
  payload.resize(184, 0);
  return makePacket({.pid = kPidVideo, .pusi = true}, payload);
}

int64_t timeOfPacket(const Packet& packet) {
  const auto start = findMdpmStart(packet.data());
  // -1 tells a start that was not found from the 0 that decodeMdpm gives for data without a valid
  // time.
  if (!start) return -1;
  return decodeMdpm(packet.data() + start->dataStart, 192 - start->dataStart);
}

// MDPM data: a tag count and 5-byte tags.
Bytes tags(std::initializer_list<std::array<uint8_t, 5>> list, int count = -1) {
  // A negative count stands for the true number of tags; any other value is written as it is, so a
  // case can claim more or fewer tags than follow.
  Bytes data = {static_cast<uint8_t>(count < 0 ? list.size() : count)};
  for (const auto& tag : list) data.insert(data.end(), tag.begin(), tag.end());
  return data;
}

class MdpmTime : public InZoneTwoHoursEast<testing::Test> {};

}  // namespace

TEST_F(MdpmTime, FoundInASeiMessageAndTakenAsLocalTime) {
  EXPECT_EQ(timeOfPacket(packetWithSei(mdpmSeiNal(2024, 5, 17, 10, 30, 59))), 1715941859 - kTwoHours);
  EXPECT_EQ(timeOfPacket(packetWithSei(mdpmSeiNal(2024, 5, 17, 10, 0, 0))), 1715940000 - kTwoHours);
  // At midnight the encoder escapes the time tag's zeros; the escape byte is dropped.
  EXPECT_EQ(timeOfPacket(packetWithSei(mdpmSeiNal(2000, 1, 1, 0, 0, 0))), 946684800 - kTwoHours);
}

TEST_F(MdpmTime, StartIsNotFoundWhenTheIdentifierOrTheRoomIsMissing) {
  // The bytes changed below lie at fixed places: start code and header in 0 to 4, payload size at
  // 5, the 16-byte UUID at 6 to 21 and the name from 22. UUID and name need 20 bytes, so a size of
  // 19 is one too small.
  Bytes sei = mdpmSeiNal(2024, 5, 17, 10, 30, 59);
  Bytes other = sei;
  other[6] ^= 0xFF;  // a different UUID
  EXPECT_FALSE(findMdpmStart(packetWithSei(other).data()));
  Bytes notMdpm = sei;
  notMdpm[22] = 'X';
  EXPECT_FALSE(findMdpmStart(packetWithSei(notMdpm).data()));
  Bytes tooShort = sei;
  tooShort[5] = 19;  // a payload size below UUID and name
  EXPECT_FALSE(findMdpmStart(packetWithSei(tooShort).data()));
  // A size of many 0xFF bytes runs off the packet.
  Bytes runaway(180, 0xFF);
  const Bytes start = {0x00, 0x00, 0x01, 0x06, 0x05};
  std::copy(start.begin(), start.end(), runaway.begin());
  EXPECT_FALSE(findMdpmStart(packetWithSei(runaway).data()));
}

struct MdpmCase {
  const char* what;
  Bytes data;
  bool valid;
};

class MdpmData : public InZoneTwoHoursEast<testing::TestWithParam<MdpmCase>> {};

TEST_P(MdpmData, DecodesOnlyACompleteValidTime) {
  const MdpmCase& c = GetParam();
  const int64_t time = decodeMdpm(c.data.data(), static_cast<uint32_t>(c.data.size()));
  if (c.valid) {
    // The valid rows hold 2021-12-24 18:05:07 in BCD: year and month in the last three bytes of
    // tag 0x18, then day, hour, minute and second in tag 0x19. That is 1640369107 read as UTC,
    // less two hours for the zone.
    EXPECT_EQ(time, 1640369107 - kTwoHours) << c.what;
  } else {
    EXPECT_EQ(time, 0) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tags, MdpmData,
    testing::Values(MdpmCase{"date then time", tags({{0x18, 0, 0x20, 0x21, 0x12}, {0x19, 0x24, 0x18, 0x05, 0x07}}), true},
                    MdpmCase{"other tags before", tags({{0x13, 1, 2, 3, 4}, {0x18, 0, 0x20, 0x21, 0x12}, {0x19, 0x24, 0x18, 0x05, 0x07}}), true},
                    MdpmCase{"time before date stops", tags({{0x19, 0x24, 0x18, 0x05, 0x07}, {0x18, 0, 0x20, 0x21, 0x12}}), false},
                    MdpmCase{"hour 24", tags({{0x18, 0, 0x20, 0x21, 0x12}, {0x19, 0x24, 0x24, 0x05, 0x07}}), false},
                    MdpmCase{"month 13", tags({{0x18, 0, 0x20, 0x21, 0x13}, {0x19, 0x24, 0x18, 0x05, 0x07}}), false},
                    MdpmCase{"year 1970 is none", tags({{0x18, 0, 0x19, 0x70, 0x06}, {0x19, 0x24, 0x18, 0x05, 0x07}}), false},
                    MdpmCase{"tag count short of the time", tags({{0x18, 0, 0x20, 0x21, 0x12}, {0x19, 0x24, 0x18, 0x05, 0x07}}, 1), false},
                    MdpmCase{"tag count beyond the data", tags({{0x18, 0, 0x20, 0x21, 0x12}}, 200), false},
                    MdpmCase{"empty", Bytes{}, false}));

TEST_F(MdpmTime, EmulationPreventionInsideATagIsDropped) {
  // A tag ending in 00 00 before a tag id of at most 3 is followed by an escape byte.
  const Bytes afterTag = {4, 0x10, 1, 2, 0, 0, 0x03, 0x02, 9, 9, 9, 9, 0x18, 0, 0x20, 0x21, 0x12, 0x19, 0x24, 0x18, 0x05, 0x07};
  EXPECT_EQ(decodeMdpm(afterTag.data(), static_cast<uint32_t>(afterTag.size())), 1640369107 - kTwoHours);
  // The day and hour are followed by 00 00 for minute and second, so the escape byte comes after
  // the last tag and the time is 18:00:00.
  const Bytes lastTwoZero = {2, 0x18, 0, 0x20, 0x21, 0x12, 0x19, 0x24, 0x18, 0x00, 0x00, 0x03, 0x01, 0x77};
  EXPECT_EQ(decodeMdpm(lastTwoZero.data(), static_cast<uint32_t>(lastTwoZero.size())), 1640368800 - kTwoHours);
  // Here the escape byte lies inside the time tag: 24 00 00 03 02 is read as 24 00 00 02, which is
  // 00:00:02 on the 24th.
  const Bytes middleZero = {2, 0x18, 0, 0x20, 0x21, 0x12, 0x19, 0x24, 0x00, 0x00, 0x03, 0x02};
  EXPECT_EQ(decodeMdpm(middleZero.data(), static_cast<uint32_t>(middleZero.size())), 1640304002 - kTwoHours);
}
