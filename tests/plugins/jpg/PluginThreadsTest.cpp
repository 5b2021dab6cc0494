// The plug-in's instance is shared: the host cancels it from another thread while an analysis runs,
// and the GUI restores pictures through it meanwhile.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/plugins/jpg/JpegFixtures.h"

using namespace jpegtest;

namespace {

constexpr auto kSlowRead = std::chrono::milliseconds(5);

// A card whose every read takes a while, holding the image's bytes.
std::shared_ptr<RecordingCard> slowCard(const CardImage& image, std::atomic<bool>& reading) {
  auto card = std::make_shared<RecordingCard>(readFile(image.path()));
  card->beforeRead = [&reading] {
    reading = true;
    std::this_thread::sleep_for(kSlowRead);
  };
  return card;
}

}  // namespace

TEST(PluginThreads, CancelReturnsOnceTheRunningAnalysisHasLeft) {
  REQUIRE_FIXTURE_TOOLS();
  Bytes file = readFile(pictures().exif);
  file.resize(file.size() - 2);  // no end-of-image: the search would read to the end of the chain
  const CardImage image(testFileName(), file, kFragmented);
  std::atomic<bool> reading{false};
  const auto recording = slowCard(image, reading);
  OpenCard card(recording);
  ProbedJpgRescue plugin;
  plugin.setDriveLetter('J');

  std::atomic<size_t> found{99};
  std::thread carving([&] { found = analyze(plugin, image).size(); });
  while (!reading) std::this_thread::yield();
  EXPECT_EQ(plugin.cancel(), 1);
  EXPECT_EQ(plugin.getRunningFileEnd(), 0);
  carving.join();
  EXPECT_EQ(found, 0u);
  EXPECT_LT(recording->reads(), file.size() / kSectorSize / 4);
  EXPECT_EQ(plugin.getCancelFlag(), 1);
  plugin.setDriveLetter('J');
  EXPECT_EQ(plugin.getCancelFlag(), 0);
}

TEST(PluginThreads, RestoreRunsBesideAnAnalysisOfTheSameInstance) {
  REQUIRE_FIXTURE_TOOLS();
  const Bytes file = withMainPictureLost(readFile(pictures().exif));
  const CardImage image(testFileName(), file, kFragmentedWithOffset);
  std::atomic<bool> reading{false};
  OpenCard card(slowCard(image, reading));
  ZarnJpgRescue plugin;
  const auto first = analyze(plugin, image);
  ASSERT_EQ(first.size(), 1u);

  std::vector<Found> again;
  std::thread carving([&] { again = analyze(plugin, image); });
  const std::string output = workFolder().file(testFileName(".jpg"));
  restore(plugin, image, first[0], output);
  carving.join();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].fileSize, first[0].fileSize);
  EXPECT_EQ(std::filesystem::file_size(output), first[0].fileSize);
}
