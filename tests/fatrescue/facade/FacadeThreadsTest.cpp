// The controller's GUI thread polls the facade and cancels while the analysis worker replaces its
// engine: ThreadSanitizer watches this program, and a cancel at any moment ends the analysis.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fatrescue/FATRescue.h"
#include "tests/fatrescue/facade/FacadeCards.h"

using facadetest::CardKind;

namespace {

void poll(const FATRescue& rescue, const std::atomic<bool>& stop) {
  while (!stop) {
    EXPECT_LE(rescue.getRescueProgress(), 100u);
    rescue.getArchiveFileVector();
    rescue.getSkipFATTableInfo();
    rescue.getRescueLevel();
    rescue.getAvailableLastSector();
    rescue.getCriticalSection();
    ZARN_ERR_DETAIL detail{};
    rescue.getErrDetail(detail);
  }
}

class FacadeThreads : public testing::TestWithParam<CardKind> {
 protected:
  testsupport::TempDir m_dir;
};

}  // namespace

TEST_P(FacadeThreads, PollingAndCancelDuringTheAnalysisAreSafe) {
  const std::string image = facadetest::makeCard(GetParam(), m_dir);
  if (image.empty()) GTEST_SKIP() << "skipped: the tools that make this card are missing";
  facadetest::OpenCard card(image);
  for (int round = 0; round < 4; ++round) {
    FATRescueThreadParam param;
    param.rescue = std::make_shared<FATRescue>('F');
    std::atomic<bool> stop{false};
    std::thread poller(poll, std::cref(*param.rescue), std::cref(stop));
    std::thread worker([&] { EXPECT_EQ(FATRescueThread::analyzeRescueLevel(&param), 0xFFFFFFFFu); });
    if (round % 2) param.rescue->cancel();  // somewhere in the analysis, or before it
    worker.join();
    stop = true;
    poller.join();
    if (round % 2) {
      EXPECT_EQ(param.rescue->getCancel(), 1);
    } else {
      EXPECT_EQ(param.rescue->getRescueLevel() != RESCUE_LEVEL_NONE, GetParam() != CardKind::BLANK);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cards, FacadeThreads, testing::Values(CardKind::FAT32, CardKind::EXFAT, CardKind::BLANK));
