#pragma once
// Fixtures of the controller's tests: the controller as the wizard drives it, with its phase in
// view; a work folder of the test's own; FAT cards made by mkfs.fat and mtools, behind a drive
// letter as an image file or as a card in memory whose reads a test can hold up.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "controller/TandrelController.h"
#include "tests/controller/CarvingFixtures.h"
#include "tests/fatrescue/FatImage.h"
#include "tests/support/TempDir.h"

namespace controllertest {

inline constexpr char kCardLetter = 'R';

// The controller with its phase and its carving engine in view.
class TestController : public TandrelController {
 public:
  using TandrelController::fileFormatEngine;
  using TandrelController::fileWriter;
  using TandrelController::getThreadRescueProgress;
  using TandrelController::isIncludeCluster;
};

using testsupport::PrivateTemporaryFolder;

// One progress query and the phases around it.
struct Poll {
  uint32_t value;
  TandrelController::THREAD_RESCUE_PROGRESS phaseBefore;
  TandrelController::THREAD_RESCUE_PROGRESS phaseAfter;
};

// Polls as the GUI does until the value is 100; the queries made, in order.
std::vector<Poll> pollToEnd(TestController& controller);
// Polls until the controller has just entered the phase; false when the rescue ended first.
bool pollIntoPhase(TestController& controller, TandrelController::THREAD_RESCUE_PROGRESS phase);
// The merged records, in order.
std::vector<std::shared_ptr<ARCHIVE_FILE_INFO>> mergedRecords(const TandrelController& controller);
// The merged record whose long or short name this is; null when none.
std::shared_ptr<ARCHIVE_FILE_INFO> recordNamed(const TandrelController& controller, const std::string& name);

// A gate the workers' reads of the card wait at while it is closed; the test's own thread (which
// opens the card for a rescue) always passes.
class ReadGate {
 public:
  void close();
  void open();
  // Lets the reads waiting now go on; later ones wait again.
  void letWaitingPass();
  void pass();
  // How many reads are waiting at the closed gate.
  int waiting() const;
  // Until a read arrived since the gate was closed or last let reads pass, and is held.
  void awaitWaiting();

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_closed = false;
  int m_waiting = 0;
  // Each read's ticket is its number of arrival; those below m_passing go on while the gate is closed.
  uint64_t m_arrivals = 0;
  uint64_t m_passing = 0;
  const std::thread::id m_owner = std::this_thread::get_id();
};

// A card in memory with the bytes of an image file, whose reads wait at a gate and may be slowed.
struct HeldCard {
  HeldCard(const std::string& imagePath, uint32_t microsecondsPerSector);
  std::shared_ptr<carvingtest::ProbeCard> card;
  std::shared_ptr<ReadGate> gate = std::make_shared<ReadGate>();
};

// A small FAT16 card with a few files, two of them deleted.
struct SmallFatCard {
  explicit SmallFatCard(const testsupport::TempDir& folder);
  fattest::FatImage image;
  // The files left on the card and their sizes.
  std::vector<std::pair<std::string, uint64_t>> files;
};

}  // namespace controllertest
