/*
 * Uses one AvchdRescue from two threads at once. The first test polls progress, errors and the
 * list while a worker scans, and restores a stream as soon as one is listed. The others put a gate
 * in front of the card's reads: the test closes it, starts a scan or a restore, waits until that
 * thread is stuck in a read, and then acts on the facade from another thread. Reopening the gate
 * lets the held thread finish, so this must come before the join.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "avchd/AvchdRescue.h"
#include "avchd/CSpaceBitmap.h"
#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "platform/Disk.h"
#include "platform/ErrorCodes.h"
#include "platform/MemoryCard.h"
#include "tests/avchd/AvchdTestCards.h"
#include "tests/support/Command.h"
#include "tests/support/ScopedDrive.h"

using namespace avchdtest;

namespace {

uint32_t storedErrorCode(const AvchdRescue& facade) {
  ZARN_ERR_DETAIL detail;
  facade.getErrDetail(detail);
  return detail.errorCode;
}

// A card image whose reads wait while the gate is closed, so that a test can hold a scan halfway.
class GatedCard : public platform::ProvidedDisk {
 public:
  explicit GatedCard(std::string image) : m_image(std::move(image)) {}

  std::unique_ptr<platform::Disk> open() override {
    auto file = platform::openDiskFile(m_image, {});
    if (!file) return nullptr;
    // The disk shares ownership of the gate, so the card has to be held by a shared_ptr already;
    // the fixture makes it with make_shared.
    return std::make_unique<GatedDisk>(std::static_pointer_cast<GatedCard>(shared_from_this()), std::move(file));
  }

  // No notification is needed, as no thread waits for the gate to close. A read that has already
  // passed goes on.
  void close() {
    const std::lock_guard<std::mutex> guard(m_mutex);
    m_closed = true;
  }
  void reopen() {
    const std::lock_guard<std::mutex> guard(m_mutex);
    m_closed = false;
    m_changed.notify_all();
  }
  bool waitForAWaitingRead() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The limit turns a scan that reads nothing into a failed expectation instead of a test that
    // hangs.
    return m_changed.wait_for(lock, std::chrono::seconds(60), [this] { return m_waiting; });
  }

 private:
  class GatedDisk : public platform::Disk {
   public:
    GatedDisk(std::shared_ptr<GatedCard> gate, std::unique_ptr<platform::Disk> file)
        : m_gate(std::move(gate)), m_file(std::move(file)) {}
    uint64_t length() const override { return m_file->length(); }
    uint32_t sectorSize() const override { return m_file->sectorSize(); }
    bool readAt(uint64_t offset, void* buffer, uint32_t length, uint32_t& bytesRead) override {
      // The gate's mutex is released again before the file is read, so the gate does not serialise
      // the reads. Writes do not pass through it.
      m_gate->passWhenOpen();
      return m_file->readAt(offset, buffer, length, bytesRead);
    }
    bool writeAt(uint64_t offset, const void* buffer, uint32_t length, uint32_t& bytesWritten) override {
      return m_file->writeAt(offset, buffer, length, bytesWritten);
    }

   private:
    std::shared_ptr<GatedCard> m_gate;
    std::unique_ptr<platform::Disk> m_file;
  };

  void passWhenOpen() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // With the gate open this stores false and the wait below returns at once; with it closed, the
    // test learns that a read is held.
    m_waiting = m_closed;
    // The test and the held reads wait on the same condition variable for different things, so
    // notify_one could wake the wrong one.
    m_changed.notify_all();
    m_changed.wait(lock, [this] { return !m_closed; });
    m_waiting = false;
  }

  std::string m_image;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_closed = false;
  bool m_waiting = false;
};

class FacadeOnAWorker : public testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::toolAvailable("ffmpeg")) GTEST_SKIP() << "skipped: ffmpeg is not installed";
  }
  std::shared_ptr<CSpaceBitmap> wholeCard() const { return std::make_shared<CSpaceBitmap>(card.sectors()); }

  CardImage card{60000};
  testsupport::TempDir work;
};

}  // namespace

TEST_F(FacadeOnAWorker, IsPolledWhileItListsAndAStreamIsRestoredBesideTheListing) {
  const testsupport::AvchdStreamOptions recordings[] = {firstRecording(), secondRecording(), untimedRecording()};
  const uint64_t sectors[] = {1000, 16000, 32000};
  // The recordings lie in ascending sector order, and the check at the end relies on the one at
  // sector 1000 being listed first.
  for (size_t i = 0; i < 3; ++i) card.put(fixtureStream(recordings[i]), 0, fileBytes(fixtureStream(recordings[i])).size(), sectors[i]);
  OpenCard open(card.path());
  AvchdRescue facade;
  facade.setOperatorMode(1);
  std::thread worker([&] { facade.analyzeStreamFile(wholeCard()); });

  unsigned long progress = 0;
  std::shared_ptr<ArchiveFileVector> listed;
  // The list may be null or empty at first, so the pointer is fetched anew in each round. The loop
  // ends with the first stream, when the worker may still be looking for the other two.
  while (!listed || listed->empty()) {
    progress = std::max(progress, facade.getRescueProgress());
    EXPECT_EQ(storedErrorCode(facade), 0u);
    listed = facade.getArchiveFileVector();
  }
  const std::shared_ptr<ARCHIVE_FILE_INFO> first = listed->front();
  ASSERT_TRUE(first->isReady());
  const std::string saved = work.file("saved.MTS");
  // Runs on this thread, possibly beside the scan: a listed stream can be restored before the
  // listing is complete.
  facade.restoreStreamFile(first, saved.c_str(), first->fileSize, 0);
  worker.join();

  EXPECT_EQ(facade.getArchiveFileVector()->size(), 3u);
  EXPECT_EQ(facade.getRescueProgress(), 100u);
  EXPECT_EQ(facade.getRestoreFileProgress(), 90u);
  EXPECT_EQ(fileBytes(saved), fileBytes(fixtureStream(firstRecording()))) << "the earliest recording is listed first";
}

namespace {

// One recording listed from a card whose reads the test can hold, laid in two pieces so that a
// restore walks on from one fragment to the next.
class GatedFacade : public FacadeOnAWorker {
 protected:
  void SetUp() override {
    FacadeOnAWorker::SetUp();
    // GTEST_SKIP returns from the base SetUp but not from this one, which would otherwise go on to
    // need ffmpeg's stream.
    if (IsSkipped()) return;
    stream = &fixtureStream(firstRecording());
    // 300 units of 6144 bytes, which is 3600 sectors of 512. The first half lies at 30000 and the
    // rest at 2048, so a restore has to jump backwards on the card.
    const uint64_t half = 6144 * 300;
    card.put(*stream, 0, half, 30000);
    card.put(*stream, half, fileBytes(*stream).size() - half, 2048);
    gated = std::make_shared<GatedCard>(card.path());
    // The gate starts open, so the analysis below runs through without waiting.
    drive = std::make_unique<testsupport::ScopedDrive>(testsupport::providedDrive('G', gated));
    QzSectorStream::GetInstance()->OpenDrive('G');
    facade = std::make_unique<AvchdRescue>();
    facade->setOperatorMode(1);
    facade->analyzeStreamFile(wholeCard());
    record = facade->getArchiveFileVector()->at(0);
  }
  void TearDown() override {
    // The drive is null when SetUp was skipped, and then nothing was opened.
    if (drive) QzSectorStream::GetInstance()->CloseDrive();
  }

  const std::string* stream = nullptr;
  std::shared_ptr<GatedCard> gated;
  std::unique_ptr<testsupport::ScopedDrive> drive;
  std::unique_ptr<AvchdRescue> facade;
  std::shared_ptr<ARCHIVE_FILE_INFO> record;
  const std::string saved = work.file("saved.MTS");
};

}  // namespace

TEST_F(GatedFacade, RestoreDuringANewScanFailsAtOnceAndLeavesTheErrorRecordToTheScan) {
  // Closed before the worker starts, so that the scan is held at its first read.
  gated->close();
  std::thread worker([&] { facade->analyzeStreamFile(wholeCard()); });
  EXPECT_TRUE(gated->waitForAWaitingRead()) << "the scan read nothing";
  try {
    facade->restoreStreamFile(record, saved.c_str(), record->fileSize, 0);
    // ADD_FAILURE goes on where FAIL would return and leave the gate closed and the worker
    // unjoined.
    ADD_FAILURE() << "restored while the chains were rebuilt";
  } catch (const QzIOException& error) {
    EXPECT_EQ(error.getErrorCode(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(storedErrorCode(*facade), 0u) << "the scan's record took the restore's failure";
  gated->reopen();
  worker.join();

  EXPECT_EQ(storedErrorCode(*facade), 0u);
  // The record is fetched again, because the new scan has rebuilt the list and its chains since
  // the old one was taken.
  const std::shared_ptr<ARCHIVE_FILE_INFO> again = facade->getArchiveFileVector()->at(0);
  facade->restoreStreamFile(again, saved.c_str(), again->fileSize, 0);
  EXPECT_EQ(fileBytes(saved), fileBytes(*stream));
}

TEST_F(GatedFacade, NewScanWaitsForARestoreThatBegan) {
  gated->close();
  std::thread restore([&] { facade->restoreStreamFile(record, saved.c_str(), record->fileSize, 0); });
  // A held read shows that the restore has begun, so the scan started next is the one that has to
  // wait.
  EXPECT_TRUE(gated->waitForAWaitingRead()) << "the restore read nothing";
  std::thread worker([&] { facade->analyzeStreamFile(wholeCard()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the scan reaches the chains meanwhile
  gated->reopen();
  restore.join();
  worker.join();
  // The intact copy shows that the scan did not take the fragment chains away from under the
  // restore.
  EXPECT_EQ(fileBytes(saved), fileBytes(*stream));
  EXPECT_EQ(facade->getArchiveFileVector()->size(), 1u);
  EXPECT_EQ(storedErrorCode(*facade), 0u);
}
