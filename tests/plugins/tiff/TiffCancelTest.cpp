// A cancel from another thread stops a running analysis at its next read.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/plugins/tiff/TiffFixtures.h"

using namespace tifftest;

namespace {

class ObservableTiffRescue : public ZarnTiffRescue {
 public:
  int cancelFlag() const { return getCancelFlag(); }
};

}  // namespace

TEST(TiffCancel, StopsARunningAnalysis) {
  TestCard card(1024);
  card.lay(10, stripFile().bytes());
  ObservableTiffRescue plugin;
  std::atomic<bool> analysisReading{false};
  // The card holds its first read until the cancel has been requested.
  card.card().onRead = [&] {
    if (analysisReading.exchange(true)) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (plugin.cancelFlag() != 1 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  std::thread canceller([&] {
    while (!analysisReading) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(plugin.cancel(), 1);
  });
  const RunAnswer answer = analyzeRun(plugin, 10, 20);
  canceller.join();
  EXPECT_EQ(answer.result, 0);

  // The next carving run starts afresh.
  card.card().onRead = nullptr;
  plugin.setDriveLetter('T');
  EXPECT_EQ(analyzeRun(plugin, 10, 20).result, 1);
}

TEST(TiffCancel, RequestedBeforeTheAnalysisGivesNoFile) {
  TestCard card(1024);
  card.lay(10, stripFile().bytes());
  ZarnTiffRescue plugin;
  plugin.cancel();
  EXPECT_EQ(analyzeRun(plugin, 10, 20).result, 0);
}
