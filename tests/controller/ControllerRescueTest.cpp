// The controller driven as the wizard drives it, on FAT cards that mkfs.fat and mtools make: a whole
// rescue with its phases and progress, a cancel in every phase, a card that vanishes in the middle of
// the scan, a worker that will not end, and the queries that must not disturb a running rescue; a
// drive table entry that names a FIFO.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>

#include "common/QzSectorStream.h"
#include "controller/FileFormatRescue.h"
#include "platform/WorkerThread.h"
#include "tests/controller/ControllerFixtures.h"
#include "tests/support/Command.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/ImageFile.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/Watchdog.h"

namespace controllertest {
namespace {

using Phase = TandrelController::THREAD_RESCUE_PROGRESS;

void expectEveryWorkerEnded(TestController& controller) {
  EXPECT_EQ(controller.isFATAnalyzeRunning(), 0);
  EXPECT_EQ(controller.isFATRunning(), 0);
  EXPECT_EQ(controller.isFileFormatRunning(), 0);
  EXPECT_EQ(controller.isFileRestoreRunning(), 0);
  EXPECT_EQ(controller.isAvchdRunning(), 0);
  EXPECT_EQ(platform::WorkerThread::abandonedRunning(), 0u) << "a worker did not end in time";
  EXPECT_EQ(controller.getThreadRescueProgress(), TandrelController::THREAD_RESCUE_IDLE);
  EXPECT_EQ(controller.getRescueProgress(), 100u);
}

void expectCardFilesListedOnce(const TandrelController& controller, const SmallFatCard& card) {
  for (const auto& [name, size] : card.files) {
    const auto records = mergedRecords(controller);
    const auto count = std::count_if(records.begin(), records.end(), [&](const auto& record) {
      return (name == record->longFileName || name == record->fileName) && record->fileSize == size;
    });
    EXPECT_EQ(count, 1) << name;
  }
}

class ControllerRescue : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"mkfs.fat", "mcopy"})
      if (!testsupport::toolAvailable(tool)) GTEST_SKIP() << "skipped: " << tool << " is not installed";
    card = std::make_unique<SmallFatCard>(folder);
    digestBefore = testsupport::fileDigest(card->image.path());
  }

  void TearDown() override {
    if (card) {
      EXPECT_EQ(testsupport::fileDigest(card->image.path()), digestBefore) << "the card was written to";
    }
  }

  PrivateTemporaryFolder temporary;
  testsupport::TempDir folder;
  std::unique_ptr<SmallFatCard> card;
  std::string digestBefore;
};

TEST_F(ControllerRescue, AnswersOneHundredBeforeAnyRescueAndAfterACancel) {
  TestController controller;
  EXPECT_EQ(controller.getRescueProgress(), 100u);
  EXPECT_EQ(controller.getNumberOfRescueFiles(), 0u);
  EXPECT_EQ(controller.getArchiveFileInfo(0), nullptr);

  testsupport::ScopedDrive drive(kCardLetter, card->image.path());
  controller.rescue(kCardLetter, 1);
  EXPECT_EQ(controller.getThreadRescueProgress(), TandrelController::THREAD_RESCUE_FAT_ANALYZE);
  controller.cancel();
  expectEveryWorkerEnded(controller);
}

// The phases in their order with the caps of each: AVCHD salvage on and off.
class WholeRescue : public ControllerRescue, public testing::WithParamInterface<int> {};

TEST_P(WholeRescue, RunsThePhasesInOrderAndListsEveryFileOnce) {
  const int avchd = GetParam();
  testsupport::ScopedDrive drive(kCardLetter, card->image.path());
  TestController controller;
  controller.rescue(kCardLetter, avchd);
  const std::vector<Poll> polls = pollToEnd(controller);

  std::vector<Phase> phases{TandrelController::THREAD_RESCUE_FAT_ANALYZE};
  for (const Poll& poll : polls) {
    EXPECT_GE(poll.value, 5u);
    EXPECT_LE(poll.value, 100u);
    if (poll.phaseAfter == TandrelController::THREAD_RESCUE_FAT_RESCUE) {
      EXPECT_LE(poll.value, avchd ? 60u : 90u);
    }
    if (poll.phaseAfter == TandrelController::THREAD_RESCUE_AVCHD) {
      EXPECT_LE(poll.value, 95u);
    }
    if (poll.phaseAfter != phases.back()) phases.push_back(poll.phaseAfter);
  }
  const std::vector<Phase> expected{TandrelController::THREAD_RESCUE_FAT_ANALYZE,
                                    TandrelController::THREAD_RESCUE_FILE_FORMAT,
                                    TandrelController::THREAD_RESCUE_FAT_RESCUE, TandrelController::THREAD_RESCUE_AVCHD,
                                    TandrelController::THREAD_RESCUE_END};
  EXPECT_EQ(phases, expected);
  if (!avchd) {
    // Without AVCHD salvage the step into the AVCHD phase is followed at once by the end.
    ASSERT_GE(polls.size(), 2u);
    EXPECT_EQ(polls.back().phaseBefore, TandrelController::THREAD_RESCUE_AVCHD);
    EXPECT_EQ(polls[polls.size() - 2].phaseBefore, TandrelController::THREAD_RESCUE_FAT_RESCUE);
  }
  expectCardFilesListedOnce(controller, *card);
  EXPECT_EQ(controller.getRescueProgress(), 100u);
}

INSTANTIATE_TEST_SUITE_P(AvchdOnAndOff, WholeRescue, testing::Values(1, 0),
                         [](const auto& test) { return test.param ? "AvchdOn" : "AvchdOff"; });

// Nothing of the last rescue's carving is read as the new one's before its own carving starts.
TEST_F(ControllerRescue, ASecondRescueStartsFromItsOwnPhases) {
  testsupport::ScopedDrive drive(kCardLetter, card->image.path());
  TestController controller;
  controller.rescue(kCardLetter, 1);
  pollToEnd(controller);
  const FileFormatRescue& carving = *controller.fileFormatEngine();
  ASSERT_EQ(carving.getProgress(), 100);
  ASSERT_EQ(carving.getFatCheckPending(), 0);

  controller.rescue(kCardLetter, 0);
  EXPECT_EQ(controller.getNumberOfRescueFiles(), 0u);
  EXPECT_EQ(carving.getProgress(), 0);
  EXPECT_EQ(carving.getFatCheckPending(), 1) << "the file-system rescue would start before the check";
  pollToEnd(controller);
  expectCardFilesListedOnce(controller, *card);
}

// A cancel just after the controller entered each phase, with the card read slowly so that the
// phase's workers are still at work: each of them ends in time and the controller is idle and can
// rescue again.
class CancelInPhase : public ControllerRescue, public testing::WithParamInterface<Phase> {};

TEST_P(CancelInPhase, EndsEveryWorkerAndLeavesTheControllerIdle) {
  HeldCard held(card->image.path(), 20);
  testsupport::ScopedDrive drive(testsupport::providedDrive(kCardLetter, held.card));
  TestController controller;
  controller.rescue(kCardLetter, 1);
  ASSERT_TRUE(pollIntoPhase(controller, GetParam()));
  controller.cancel();
  expectEveryWorkerEnded(controller);

  controller.rescue(kCardLetter, 1);
  pollToEnd(controller);
  expectCardFilesListedOnce(controller, *card);
}

INSTANTIATE_TEST_SUITE_P(EveryPhase, CancelInPhase,
                         testing::Values(TandrelController::THREAD_RESCUE_FAT_ANALYZE,
                                         TandrelController::THREAD_RESCUE_FILE_FORMAT,
                                         TandrelController::THREAD_RESCUE_FAT_RESCUE,
                                         TandrelController::THREAD_RESCUE_AVCHD),
                         [](const auto& test) { return "Phase" + std::to_string(test.param); });

TEST_F(ControllerRescue, ACardPulledDuringTheScanReachesTheCallerAsNotReadyWithEveryWorkerStopped) {
  const uint64_t sectors = (16ull << 20) / 512;
  testsupport::ScopedDrive drive(kCardLetter, card->image.path(), {{sectors - 2048, sectors - 1024, 21}});
  TestController controller;
  controller.rescue(kCardLetter, 1);
  const testsupport::Raised raised = testsupport::raisedBy([&] { pollToEnd(controller); });
  EXPECT_EQ(raised.code, 21u);
  EXPECT_NE(raised.line, 0u);
  expectEveryWorkerEnded(controller);
}

// A worker stuck in a read of the card is abandoned after the wait, not killed; the card is closed
// behind it, so that it ends once the read returns, and the next rescue waits for it.
TEST_F(ControllerRescue, AWorkerThatDoesNotEndIsAbandonedAndTheNextRescueWaitsForIt) {
  HeldCard held(card->image.path(), 0);
  testsupport::ScopedDrive drive(testsupport::providedDrive(kCardLetter, held.card));
  TestController controller;
  held.gate->close();
  controller.rescue(kCardLetter, 0);
  held.gate->awaitWaiting();
  controller.cancel();
  EXPECT_GE(platform::WorkerThread::abandonedRunning(), 1u);
  EXPECT_EQ(controller.getThreadRescueProgress(), TandrelController::THREAD_RESCUE_IDLE);
  EXPECT_EQ(controller.getRescueProgress(), 100u);
  EXPECT_EQ(controller.getRescueTime(kCardLetter), 0u) << "the card must not be reopened under it";

  held.gate->open();
  controller.rescue(kCardLetter, 0);
  EXPECT_EQ(platform::WorkerThread::abandonedRunning(), 0u);
  pollToEnd(controller);
  expectCardFilesListedOnce(controller, *card);
}

// While the carving runs (held at a read of the card), the queries that would touch the carving
// engine or the sector stream leave them alone. The reads before the carving are let through one
// batch at a time, so that the carving cannot do all its reads before the gate holds it.
TEST_F(ControllerRescue, QueriesDuringTheCarvingLeaveItAlone) {
  HeldCard held(card->image.path(), 0);
  testsupport::ScopedDrive drive(testsupport::providedDrive(kCardLetter, held.card));
  TestController controller;
  held.gate->close();
  controller.rescue(kCardLetter, 0);
  while (controller.getThreadRescueProgress() != TandrelController::THREAD_RESCUE_FILE_FORMAT) {
    if (controller.getRescueProgress() == 100) {
      held.gate->open();
      FAIL() << "the rescue ended before its carving";
    }
    held.gate->letWaitingPass();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  held.gate->awaitWaiting();
  ASSERT_EQ(controller.isFileFormatRunning(), 1);

  EXPECT_EQ(controller.getDLLVersionList()->size(), 4u);
  EXPECT_EQ(controller.getRescueTime(kCardLetter), 0u);
  EXPECT_EQ(QzSectorStream::GetInstance()->IsOpen(), 1);

  held.gate->open();
  pollToEnd(controller);
  expectCardFilesListedOnce(controller, *card);
  const auto& versions = *controller.getDLLVersionList();
  ASSERT_EQ(versions.size(), 4 + controller.fileFormatEngine()->getNumberOfPlugins());
  const char* libraries[] = {"PelkCommon.DLL", "PelkController.DLL", "PelkFATRescue.DLL", "PelkAvchd.DLL"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_STRNE(versions[i].name, "") << libraries[i];
    EXPECT_STRNE(versions[i].version, "") << libraries[i];
  }
  for (size_t i = 4; i < versions.size(); ++i) {
    const std::string path = controller.fileFormatEngine()->getPlugin(i - 4).path;
    EXPECT_EQ(path.substr(path.rfind('/') + 1), versions[i].name);
  }
}

// The estimate opens the card only for its timed reads; a card read slowly takes seconds to rescue.
TEST_F(ControllerRescue, TheDurationEstimateLeavesTheStreamClosedAndIsZeroForADriveThatDoesNotOpen) {
  TestController controller;
  EXPECT_EQ(controller.getRescueTime('Q'), 0u);
  EXPECT_EQ(QzSectorStream::GetInstance()->IsOpen(), 0);

  HeldCard slow(card->image.path(), 100);
  testsupport::ScopedDrive drive(testsupport::providedDrive(kCardLetter, slow.card));
  EXPECT_GT(controller.getRescueTime(kCardLetter), 0u);
  EXPECT_EQ(QzSectorStream::GetInstance()->IsOpen(), 0);
}

// A drive table entry that names a FIFO: the rescue fails at once with the code of a drive that is
// neither a disk nor an image file, where its open would wait for a writer for ever.
TEST(ControllerDriveTable, ARescueOfAFifoFailsAtOnce) {
  PrivateTemporaryFolder temporary;
  testsupport::TempDir folder;
  const std::string fifo = folder.file("card.img");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string table = folder.file("drives");
  std::ofstream(table) << "R: " << fifo << "\n";
  chmod(table.c_str(), 0600);
  testsupport::ScopedEnvironment environment;
  environment.set("HALVOMEND_DRIVES", table);
  TestController controller;
  testsupport::Raised raised;
  const double seconds = testsupport::secondsUnderWatchdog(
      std::chrono::seconds(60), [&] { raised = testsupport::raisedBy([&] { controller.rescue(kCardLetter, 0); }); },
      [&] { testsupport::releaseFifo(fifo); });
  EXPECT_EQ(raised.code, 1200u);  // ERROR_BAD_DEVICE
  EXPECT_EQ(raised.line, 407u);
  EXPECT_EQ(controller.getNumberOfRescueFiles(), 0u);
  RecordProperty("seconds", std::to_string(seconds));
  std::cout << "the rescue of the FIFO failed after " << seconds << " s\n";
}

}  // namespace
}  // namespace controllertest
