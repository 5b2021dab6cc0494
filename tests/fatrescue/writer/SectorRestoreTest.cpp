// Found files written from a run of sectors: the bytes from the first sector's offset on, read only
// as far as the file and the card reach; in operator mode exactly those bytes become zeros on the
// card and nothing else is written. A run that fails or is cancelled leaves no file and, in operator
// mode, a card as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <string>
#include <tuple>

#include "platform/ErrorCodes.h"
#include "tests/fatrescue/writer/WriterHarness.h"
#include "tests/support/ImageFile.h"
#include "tests/support/ScriptedDisk.h"

namespace writertest {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kCardSectors = 600;
constexpr uint64_t kStepSectors = 0x10000 / kSectorSize;

class SectorRestore : public WriterTest<> {
 protected:
  void SetUp() override {
    m_image = m_work.file("card.img");
    testsupport::createImage(m_image, kCardSectors * kSectorSize);
    testsupport::writeBytes(m_image, 0, randomBytes(kCardSectors * kSectorSize, 11));
    m_before = fileBytes(m_image);
  }

  ARCHIVE_FILE_INFO& addRun(uint64_t startSector, uint64_t startOffset, uint64_t fileSize) {
    ARCHIVE_FILE_INFO& record = add(RESTORE_FROM_SECTOR);
    record.startPosition = startSector;
    record.startOffset = startOffset;
    record.fileSize = fileSize;
    return record;
  }

  Bytes cardBytes(uint64_t offset, uint64_t length) const {
    return Bytes(m_before.begin() + static_cast<ptrdiff_t>(offset),
                 m_before.begin() + static_cast<ptrdiff_t>(offset + length));
  }

  std::string m_image;
  Bytes m_before;
};

struct RunCase {
  const char* label;
  uint64_t startSector;
  uint64_t startOffset;
  uint64_t fileSize;
  unsigned long code;
  uint64_t written;  // the bytes the output holds; a failure leaves none
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.label; }

class SectorRuns : public SectorRestore, public testing::WithParamInterface<std::tuple<RunCase, int>> {};

TEST_P(SectorRuns, CopyTheFileBytesAndInOperatorModeClearExactlyThem) {
  const auto& [run, operatorMode] = GetParam();
  addRun(run.startSector, run.startOffset, run.fileSize);
  std::string path = output();
  {
    OpenedCard card(m_image);
    const Raised raised = restore(0, path, operatorMode);
    EXPECT_EQ(raised.code, run.code);
    if (run.code == ERROR_INVALID_DATA) {
      EXPECT_EQ(raised.line, 545u);
    }
  }
  const uint64_t start = run.startSector * kSectorSize + run.startOffset;
  if (run.code != 0) {
    EXPECT_FALSE(fs::exists(path));
  } else {
    EXPECT_TRUE(fileBytes(path) == cardBytes(start, run.written)) << "the output is not the card's bytes";
    EXPECT_EQ(m_control.getRestoreProgress(), 99u);
  }

  const Bytes after = fileBytes(m_image);
  ASSERT_EQ(after.size(), m_before.size()) << "written past the card's end";
  const Bytes expected = operatorMode ? withZeros(m_before, {{start, run.written}}) : m_before;
  EXPECT_TRUE(after == expected) << "the card holds other changes than the file's bytes cleared";
}

const uint64_t kLast = kCardSectors - 1;

INSTANTIATE_TEST_SUITE_P(
    Runs, SectorRuns,
    testing::Combine(
        testing::Values(RunCase{"inside_one_sector", 10, 100, 300, 0, 300},
                        RunCase{"from_an_offset", 10, 100, 1000, 0, 1000},
                        RunCase{"several_steps", 3, 7, 200000, 0, 200000},
                        // the last step reaches past the card's end, the file does not
                        RunCase{"to_the_card_end", kCardSectors - 200, 0, 200 * kSectorSize, 0, 200 * kSectorSize},
                        RunCase{"into_the_last_sector", kLast - 2, 300, 3 * kSectorSize - 320, 0,
                                3 * kSectorSize - 320},
                        RunCase{"past_the_card_end", kCardSectors - kStepSectors - 2, 0,
                                (kStepSectors + 3) * kSectorSize, ERROR_INVALID_DATA, 0},
                        RunCase{"beyond_the_card", kCardSectors + 5, 0, 10, ERROR_INVALID_DATA, 0},
                        RunCase{"at_the_end_of_the_numbers", std::numeric_limits<uint64_t>::max() - 3, 0, 10000,
                                ERROR_INVALID_DATA, 0},
                        RunCase{"offset_outside_its_sector", 10, kSectorSize, 10, ERROR_INVALID_PARAMETER, 0},
                        RunCase{"empty", 10, 0, 0, 0, 0}),
        testing::Values(0, 1)),
    [](const testing::TestParamInfo<std::tuple<RunCase, int>>& param) {
      return std::string(std::get<0>(param.param).label) + (std::get<1>(param.param) ? "_operator" : "");
    });

// A sector the card cannot read is a sector of zeros in the file, and is cleared on the card as the
// file's own; the unreadable sector behind the file, in the same 64 KiB step, is not written at all.
TEST_F(SectorRestore, DefectiveSectorsComeOutAsZerosAndOnlyTheFileOwnAreWritten) {
  const uint64_t first = 20;
  const uint64_t fileSize = 10 * kSectorSize + 100;
  addRun(first, 0, fileSize);
  const uint64_t insideFile = first + 4;
  const uint64_t behindFile = first + 11;
  std::string path = output();
  {
    OpenedCard card(m_image,
                    {{insideFile, insideFile, ERROR_INVALID_DATA}, {behindFile, behindFile, ERROR_INVALID_FUNCTION}});
    ASSERT_EQ(restore(0, path, 1).code, 0u);
  }
  const Bytes expectedOutput = withZeros(cardBytes(first * kSectorSize, fileSize), {{4 * kSectorSize, kSectorSize}});
  EXPECT_TRUE(fileBytes(path) == expectedOutput);
  EXPECT_TRUE(fileBytes(m_image) == withZeros(m_before, {{first * kSectorSize, fileSize}}));
}

// Two records of the same bytes (a file listed and carved again): the operator-mode save of the one
// zeroes them, and the other is then refused rather than written as zeros, in any mode. A file that
// begins in the last sector of the zeroed one, behind its bytes, is intact and is saved as it is.
TEST_F(SectorRestore, BytesAnEarlierSaveZeroedAreNotSavedAgain) {
  addRun(20, 0, 3 * kSectorSize + 100);
  addRun(20, 0, 3 * kSectorSize + 100);
  addRun(23, 100, 2000);
  addRun(22, 0, kSectorSize + 1);
  OpenedCard card(m_image);
  std::string first = output("first.jpg"), again = output("again.jpg");
  ASSERT_EQ(restore(0, first, 1).code, 0u);
  EXPECT_TRUE(fileBytes(first) == cardBytes(20 * kSectorSize, 3 * kSectorSize + 100));
  for (const int operatorMode : {1, 0}) {
    const Raised raised = restore(1, again, operatorMode);
    EXPECT_EQ(raised.code, ERROR_INVALID_DATA) << operatorMode;
    EXPECT_EQ(raised.line, 530u);
    EXPECT_FALSE(fs::exists(again)) << "nothing is written for it";
  }
  std::string behind = output("behind.jpg");
  ASSERT_EQ(restore(2, behind, 1).code, 0u);
  EXPECT_TRUE(fileBytes(behind) == cardBytes(23 * kSectorSize + 100, 2000));
  std::string overlapping = output("overlapping.jpg");
  EXPECT_EQ(restore(3, overlapping, 1).code, ERROR_INVALID_DATA) << "one of its bytes was zeroed";
  EXPECT_TRUE(fileBytes(m_image) == withZeros(m_before, {{20 * kSectorSize, 3 * kSectorSize + 2100}}));
}

TEST_F(SectorRestore, ACardThatHasGoneEndsTheRestore) {
  addRun(20, 0, 3 * kSectorSize);
  std::string path = output();
  OpenedCard card(m_image, {{21, 21, ERROR_NOT_READY}});
  EXPECT_EQ(restore(0, path, 1).code, ERROR_NOT_READY);
}

TEST_F(SectorRestore, CancelStopsBetweenStepsWithoutAnErrorAndLeavesNoFile) {
  auto disk = std::make_shared<testsupport::ScriptedDisk>(kCardSectors, kSectorSize);
  const uint64_t secondStep = 5 + kStepSectors;
  // Reading the second step is when the user presses cancel.
  disk->failure = [&](uint64_t sector) {
    if (sector == secondStep) m_control.setCancel(1);
    return 0u;
  };
  addRun(5, 0, 3 * kStepSectors * kSectorSize);
  std::string path = output();
  OpenedCard card(disk);
  bool whole = true;
  EXPECT_EQ(restore(0, path, 0, &whole).code, 0u);
  EXPECT_FALSE(whole);
  EXPECT_FALSE(fs::exists(path)) << "a part of the file was left under its name";
  EXPECT_EQ(std::distance(fs::directory_iterator(m_work.path()), fs::directory_iterator()), 1) << "the part was left";
  EXPECT_LT(m_control.getRestoreProgress(), 99u);
}

}  // namespace
}  // namespace writertest
