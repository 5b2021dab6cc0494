// The GUI thread polls the exFAT engine and may cancel it while the analysis runs on a worker: the
// queries stay safe (ThreadSanitizer watches this program) and a cancel is never lost.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/QzSectorStream.h"
#include "fatrescue/exfat/ExFATRescue.h"
#include "tests/fatrescue/exfat/ExFATCards.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/TempDir.h"

namespace {

class EngineThreads : public testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TOOL("xz");
    QzSectorStream::ReleaseInstance();
    m_image = exfattest::copyOfImage(exfattest::cardImages()[0], m_dir.file("card.img"));
    // Without boot sectors the analysis searches the card first, which gives the pollers time.
    testsupport::writeBytes(m_image, 0, std::vector<uint8_t>(512, 0));
    testsupport::writeBytes(m_image, 12 * 512, std::vector<uint8_t>(512, 0));
    m_drive = std::make_unique<testsupport::ScopedDrive>('E', m_image);
    QzSectorStream::GetInstance()->OpenDrive('E');
  }
  void TearDown() override {
    QzSectorStream::ReleaseInstance();
    m_drive.reset();
  }

  testsupport::TempDir m_dir;
  std::string m_image;
  std::unique_ptr<testsupport::ScopedDrive> m_drive;
};

// Polls like the controller's progress query, until told to stop.
void poll(ExFATRescue& engine, const std::atomic<bool>& stop) {
  while (!stop) {
    EXPECT_LE(engine.getRescueProgress(), 100u);
    engine.getArchiveFileVector();
    engine.getSkipFATTableInfo();
    engine.getRescueLevel();
    engine.getCancel();
  }
}

}  // namespace

TEST_F(EngineThreads, PollingDuringTheAnalysisIsSafe) {
  for (int round = 0; round < 5; ++round) {
    auto engine = std::make_shared<ExFATRescue>(std::make_shared<MBRData>(), std::make_shared<BSRData>());
    std::atomic<bool> stop{false};
    std::thread poller(poll, std::ref(*engine), std::cref(stop));
    const E_RESCUE_LEVEL level = engine->analyzeRescueLevel();
    stop = true;
    poller.join();
    EXPECT_EQ(level, RESCUE_LEVEL_EXFAT_FULL);
    EXPECT_EQ(engine->getRescueProgress(), 100u);
  }
}

TEST_F(EngineThreads, ACancelDuringTheAnalysisEndsIt) {
  for (int round = 0; round < 5; ++round) {
    auto engine = std::make_shared<ExFATRescue>(std::make_shared<MBRData>(), std::make_shared<BSRData>());
    std::atomic<bool> started{false};
    std::thread worker([&] {
      started = true;
      engine->analyzeRescueLevel();
    });
    while (!started) std::this_thread::yield();
    engine->setCancel(1);
    worker.join();
    // A cancel before the file passes leaves level 0 and no records; one during them keeps the
    // records made so far.
    const auto files = engine->getArchiveFileVector();
    if (engine->getRescueLevel() == RESCUE_LEVEL_NONE) {
      EXPECT_TRUE(!files || files->empty());
    }
    EXPECT_EQ(engine->getCancel(), 1);
    EXPECT_EQ(engine->getRescueProgress(), 100u);
  }
}
