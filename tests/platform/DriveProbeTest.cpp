// The drive list's capacity probe: an answer or a clear code at once, whatever the letter names,
// and never a lock (a card a rescue holds answers too).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/DriveProbe.h"
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/Volume.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/TempDir.h"

namespace {

constexpr char kLetter = 'P';

struct Answer {
  bool known;
  uint64_t bytes;
  uint32_t error;
};

Answer probe() {
  uint64_t bytes = 0;
  const bool known = platform::probeDriveCapacity(kLetter, bytes);
  return {known, bytes, known ? 0 : platform::lastError()};
}

}  // namespace

TEST(DriveProbe, AnImageAnswersItsSizeEvenWhileARescueHoldsIt) {
  testsupport::TempDir dir;
  testsupport::createImage(dir.file("card.img"), 3u << 20);
  const testsupport::ScopedDrive drive(kLetter, dir.file("card.img"));
  const auto held = platform::Volume::open(kLetter);
  ASSERT_TRUE(held && held->lock());
  const Answer answer = probe();
  EXPECT_TRUE(answer.known) << answer.error;
  EXPECT_EQ(answer.bytes, 3u << 20);
}

TEST(DriveProbe, WhatIsNoCardAnswersACodeAtOnce) {
  testsupport::TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  struct Case {
    const char* what;
    std::string path;
    uint32_t error;
  };
  const Case cases[] = {
      {"a missing image", dir.file("missing.img"), ERROR_NOT_READY},
      {"a FIFO", dir.file("fifo"), ERROR_ACCESS_DENIED},
      {"a folder", dir.path().string(), ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const testsupport::ScopedDrive drive(kLetter, c.path);
    const Answer answer = probe();
    EXPECT_FALSE(answer.known);
    EXPECT_EQ(answer.error, c.error);
  }
}

// A loop device of an empty file is a reader without a card: no bytes behind it. (A loop device of
// its own, which no test running beside this one can take.)
TEST(DriveProbe, AReaderWithoutACardIsNotReady) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: loop devices need root";
  REQUIRE_TOOL("losetup");
  testsupport::TempDir dir;
  testsupport::createImage(dir.file("empty.img"), 0);
  const auto attached =
      testsupport::runCommand("losetup -f --show " + testsupport::shellQuote(dir.file("empty.img")) + " 2>/dev/null");
  if (attached.status != 0) GTEST_SKIP() << "skipped: losetup cannot attach a loop device here";
  platform::DriveEntry drive;
  drive.letter = kLetter;
  drive.volumePath = drive.diskPath = attached.output.substr(0, attached.output.find('\n'));
  Answer answer{};
  {
    const testsupport::ScopedDrive reader(drive);
    answer = probe();
  }
  testsupport::runCommand("losetup -d " + testsupport::shellQuote(drive.diskPath));
  EXPECT_FALSE(answer.known);
  EXPECT_EQ(answer.error, ERROR_NOT_READY);
}
