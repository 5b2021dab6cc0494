// One worker of the controller: told apart from a running one by its ended state, its exit code
// kept once it ended, and abandoned (not killed) when it does not end in time.
#include <gtest/gtest.h>

#include "avchd/ZarnErrDetail.h"
#include "common/QzException.h"
#include "controller/RescueWorker.h"
#include "platform/ErrorCodes.h"
#include "tests/controller/ControllerFixtures.h"
#include "tests/support/ErrorOf.h"

namespace {

// STILL_ACTIVE is 259, the same value the platform reports as the exit code of a thread that still
// runs. A worker returning it shows whether the end is read from the thread's state or from its
// code.
uint32_t answerStillActive(void*) { return STILL_ACTIVE; }

uint32_t failWithoutRecord(void*) { return ERROR_NOT_READY; }
uint32_t succeed(void*) { return kWorkerSucceeded; }

uint32_t waitAtGate(void* gate) {
  static_cast<controllertest::ReadGate*>(gate)->pass();
  return kWorkerSucceeded;
}

TEST(RescueWorker, AWorkerThatEndedWith259IsNotTakenForARunningOne) {
  RescueWorker worker;
  ASSERT_EQ(worker.start(answerStillActive, nullptr), RescueWorker::Start::Started);
  // Polling is what notices the end: once isRunning() stops answering 1, the thread is gone and
  // exists() is false, but the exit code is still kept.
  while (worker.isRunning() == 1) {
  }
  EXPECT_FALSE(worker.exists());
  EXPECT_EQ(worker.endCode(), STILL_ACTIVE);
  // 259 is not kWorkerSucceeded, so it counts as a failure like any other code.
  EXPECT_TRUE(worker.endedWithFailure());
  EXPECT_EQ(worker.isRunning(), 0) << "asked again, without a thread";
  EXPECT_TRUE(worker.finish(0));
  EXPECT_FALSE(worker.endedWithFailure()) << "a finished worker's code is not reported later";
}

// Hands back a worker that has already ended, because raiseWorkerFailure needs its final exit
// code. EXPECT_EQ is used since ASSERT_EQ cannot stand in a function that returns a value.
RescueWorker endedWorker(platform::WorkerThread::Procedure procedure) {
  RescueWorker worker;
  EXPECT_EQ(worker.start(procedure, nullptr), RescueWorker::Start::Started);
  while (worker.isRunning() == 1) {
  }
  return worker;
}

// The record an engine filled names the failure's origin; without one the exit code still counts.
TEST(RescueWorker, AFailureIsRaisedFromTheRecordElseFromTheExitCode) {
  ZARN_ERR_DETAIL none{};
  EXPECT_EQ(testsupport::errorOf([&] { raiseWorkerFailure(none, endedWorker(succeed)); }), 0u);

  const testsupport::Raised fromCode = testsupport::raisedBy([&] { raiseWorkerFailure(none, endedWorker(failWithoutRecord)); });
  EXPECT_EQ(fromCode.code, ERROR_NOT_READY);
  EXPECT_EQ(fromCode.file, "TandrelController.cpp");

  ZARN_ERR_DETAIL recorded{};
  fillErrDetail(recorded, QzIOException(ERROR_INVALID_DATA, "StdFATRescue.cpp", 321));
  // The worker's own exit code is ERROR_NOT_READY, yet the recorded ERROR_INVALID_DATA is raised,
  // with its file and line: a filled record wins over the code.
  const testsupport::Raised fromRecord =
      testsupport::raisedBy([&] { raiseWorkerFailure(recorded, endedWorker(failWithoutRecord)); });
  EXPECT_EQ(fromRecord.code, ERROR_INVALID_DATA);
  EXPECT_EQ(fromRecord.file, "StdFATRescue.cpp");
  EXPECT_EQ(fromRecord.line, 321u);
}

// The gate is closed before the start, so the worker cannot end early, and awaitWaiting() makes
// sure it is inside the gate before it is judged. The gate lives on this test's stack and the
// abandoned worker still uses it, so the test must open it and wait for that worker before
// returning.
TEST(RescueWorker, AWorkerThatDoesNotEndInTimeIsAbandonedAndRunsToItsEnd) {
  controllertest::ReadGate gate;
  gate.close();
  RescueWorker worker;
  ASSERT_EQ(worker.start(waitAtGate, &gate), RescueWorker::Start::Started);
  gate.awaitWaiting();
  EXPECT_EQ(worker.isRunning(), 1);
  EXPECT_FALSE(worker.finish(10));
  EXPECT_FALSE(worker.exists());
  EXPECT_EQ(platform::WorkerThread::abandonedRunning(), 1u);
  gate.open();
  EXPECT_TRUE(platform::WorkerThread::waitForAbandoned(60000));
}

}  // namespace
