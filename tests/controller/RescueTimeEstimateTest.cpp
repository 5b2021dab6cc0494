// The duration estimate: the reckoning from the volume's sizes and the speed, and the timed reads
// of a scripted card that give the speed.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "common/QzSectorStream.h"
#include "controller/FileFormatRescue.h"
#include "controller/RescueTimeEstimate.h"
#include "platform/ErrorCodes.h"
#include "tests/controller/CarvingFixtures.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/ScriptedDisk.h"

namespace {

constexpr uint64_t MiB = 1 << 20;
constexpr uint64_t GiB = 1024 * MiB;
constexpr uint32_t kSector = 512;

platform::DiskSpace volumeOf(uint64_t total, uint64_t free) {
  return {.availableToCaller = free, .total = total, .totalFree = free};
}

const platform::DiskSpace kHalfFullGiB = volumeOf(GiB, 512 * MiB);

struct ReckoningCase {
  std::string name;
  RescueTimeFigures figures;
  uint64_t seconds;
};

RescueTimeFigures figuresOf(std::optional<platform::DiskSpace> volume, uint64_t sectorsRead, bool nt = true,
                            uint64_t deviceSectors = 2 * GiB / kSector, uint32_t bps = kSector) {
  return {.deviceSectors = deviceSectors, .bytesPerSector = bps, .volume = volume, .sectorsRead = sectorsRead,
          .ntPlatform = nt};
}

class Reckoning : public testing::TestWithParam<ReckoningCase> {};

}  // namespace

TEST_P(Reckoning, GivesTheSeconds) { EXPECT_EQ(estimateRescueSeconds(GetParam().figures), GetParam().seconds); }

INSTANTIATE_TEST_SUITE_P(
    Estimate, Reckoning,
    testing::Values(
        // 3,145,728 + 1,048,576 sectors, half in use.
        ReckoningCase{"HalfFullGiBAt4000PerSecondIsBelowAnHour", figuresOf(kHalfFullGiB, 8000), 1048},
        ReckoningCase{"HalfFullGiBAt200PerSecondIsScaledBy06", figuresOf(kHalfFullGiB, 400), 12582},
        ReckoningCase{"SlowOtherPlatformScalesBy04", figuresOf(kHalfFullGiB, 400, false), 8388},
        ReckoningCase{"FastOtherPlatformScalesBy06", figuresOf(kHalfFullGiB, 802, false), 6275},
        ReckoningCase{"AlmostEmptyVolumeScalesBy08", figuresOf(volumeOf(GiB, 1014 * MiB), 400), 20889},
        ReckoningCase{"AlmostEmptyVolumeOnOtherPlatformScalesBy05", figuresOf(volumeOf(GiB, 1014 * MiB), 400, false),
                      13056},
        ReckoningCase{"AlmostFullVolumeScalesBy08Everywhere", figuresOf(volumeOf(GiB, 50 * MiB), 400, false), 12992},
        ReckoningCase{"ExactlyNinetyPercentUsedIsTheMiddleBand", figuresOf(volumeOf(1000 * MiB, 100 * MiB), 400), 9756},
        ReckoningCase{"ExactlyFivePercentUsedIsTheMiddleBand", figuresOf(volumeOf(1000 * MiB, 950 * MiB), 400), 14979},
        // Volumes of at most 5 MiB are never scaled, however slow the card.
        ReckoningCase{"FiveMiBVolumeIsNotScaled", figuresOf(volumeOf(5 * MiB, 5 * MiB), 2), 20480},
        // A volume of at most 4 MiB, or none, counts the device's sectors twice and compares the
        // sector count with 5 Mi.
        ReckoningCase{"ThreeMiBVolumeCountsTheDeviceTwice", figuresOf(volumeOf(3 * MiB, 3 * MiB), 512, true, 6144), 48},
        ReckoningCase{"NoSizesAndFiveMiSectorsIsNotScaled", figuresOf(std::nullopt, 512, true, 0x500000), 40960},
        ReckoningCase{"NoSizesAndMoreSectorsIsScaledBy08", figuresOf(std::nullopt, 512, true, 0x600000), 39321},
        ReckoningCase{"OneSectorInTwoSecondsCountsAsOneASecond",
                      figuresOf(std::nullopt, 1, true, 1000, 0x10000), 2000},
        ReckoningCase{"NoSectorSizeGivesZero", figuresOf(kHalfFullGiB, 8000, true, 1000, 0), 0}),
    carvingtest::CaseName());

namespace {

// Each transfer of the card takes a fixed number of milliseconds of the engine's clock.
struct TimingCase {
  std::string name;
  std::optional<platform::DiskSpace> volume;
  uint64_t millisecondsPerTransfer;
  uint32_t failureCode;  // of every read touching sector 5; 0 for none
  uint64_t seconds;
  size_t transfers;
};

constexpr char kLetter = 'K';
constexpr uint64_t kCardSectors = 8192;

class TimedReads : public testing::TestWithParam<TimingCase> {
 protected:
  void SetUp() override {
    m_disk->failure = [code = GetParam().failureCode](uint64_t sector) { return sector == 5 ? code : 0u; };
    platform::DriveEntry drive = testsupport::providedDrive(kLetter, m_disk);
    drive.space = GetParam().volume;
    m_drive = std::make_unique<testsupport::ScopedDrive>(drive);
    QzSectorStream::GetInstance()->OpenDrive(kLetter);
    m_disk->clearLog();
  }
  void TearDown() override { QzSectorStream::GetInstance()->CloseDrive(); }

  std::shared_ptr<testsupport::ScriptedDisk> m_disk = std::make_shared<testsupport::ScriptedDisk>(kCardSectors, kSector);
  std::unique_ptr<testsupport::ScopedDrive> m_drive;
};

}  // namespace

TEST_P(TimedReads, TimeTwoSecondsOf64KiBReadsAtTheCardsStart) {
  FileFormatRescue engine;
  engine.setDriveLetter(kLetter);
  engine.setTickSource([this] { return m_disk->readLengths().size() * GetParam().millisecondsPerTransfer; });

  EXPECT_EQ(engine.getRescueTime(), GetParam().seconds);
  const auto lengths = m_disk->readLengths();
  EXPECT_EQ(lengths.size(), GetParam().transfers);
  ASSERT_FALSE(lengths.empty());
  EXPECT_EQ(lengths.front(), 0x10000u);
  EXPECT_EQ(m_disk->writeCount(), 0u);
  EXPECT_EQ(QzSectorStream::GetInstance()->IsOpen(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Estimate, TimedReads,
    testing::Values(
        // 63 reads of 32 ms fit in two seconds: 8064 sectors, 4032 a second.
        TimingCase{"HalfFullGiBQuickly", kHalfFullGiB, 32, 0, 1040, 63},
        // 7 reads of 320 ms: 448 sectors a second, 9362 seconds scaled by 0.6.
        TimingCase{"HalfFullGiBSlowly", kHalfFullGiB, 320, 0, 5617, 7},
        // A failure other than a defect ends the timing at once with 512 sectors, 256 a second.
        TimingCase{"ReadsThatFailWith21", kHalfFullGiB, 32, ERROR_NOT_READY, 9830, 1},
        // A defective range is read again sector by sector (128 transfers) and counts: 128 sectors.
        TimingCase{"DefectiveSectorIsReadAgainAndCounts", std::nullopt, 32, ERROR_INVALID_DATA, 256, 129},
        TimingCase{"ThreeMiBVolumeCountsTheDeviceTwice", volumeOf(3 * MiB, 3 * MiB), 32, 0, 4, 63},
        TimingCase{"VolumeWithoutSizesCountsTheDeviceTwice", std::nullopt, 32, 0, 4, 63}),
    carvingtest::CaseName());
