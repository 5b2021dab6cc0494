// The controller with the AVCHD salvage on a FAT32 card from which a recording (made by ffmpeg) was
// deleted: the stream found and listed, the rebuild of its folder tree on the worker, a second
// rebuild refused while one runs, and a second rescue without salvage that keeps nothing of the
// first one's streams or errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/avchd/AvchdTestCards.h"
#include "tests/controller/ControllerFixtures.h"
#include "tests/support/Command.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/ImageFile.h"
#include "tests/support/ScopedDrive.h"

namespace controllertest {
namespace {

using Records = std::vector<std::shared_ptr<ARCHIVE_FILE_INFO>>;

int indexOfKind(const TandrelController& controller, E_RESCUE_KIND kind) {
  const Records records = mergedRecords(controller);
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i]->rescueKind == kind) return static_cast<int>(i);
  return -1;
}

// Waits for the rebuild worker, then asks its outcome as the wizard does.
void finishRebuild(TandrelController& controller) {
  while (controller.isAvchdRunning() == 1) {
  }
  unsigned long analysis = 0, streams = 0, build = 0;
  controller.getRestoreAvchdProgress(analysis, streams, build);
  EXPECT_EQ(analysis, 100u);
  EXPECT_EQ(build, 100u);
}

TEST(ControllerAvchd, StreamsAreRescuedAndRebuiltAndASecondRescueWithoutSalvageKeepsNoneOfThem) {
  for (const char* tool : {"mkfs.fat", "mcopy", "ffmpeg"}) REQUIRE_TOOL(tool);
  PrivateTemporaryFolder temporary;
  testsupport::TempDir out;
  avchdtest::Fat32Card card(40);
  card.copyIn(avchdtest::fixtureStream(avchdtest::firstRecording()), "00001.MTS");
  card.remove("00001.MTS");
  card.copyZeros("NOTE.TXT", 10);
  const std::string digestBefore = testsupport::fileDigest(card.path());
  testsupport::ScopedDrive drive(kCardLetter, card.path());
  TestController controller;
  controller.rescue(kCardLetter, 1);
  pollToEnd(controller);

  const int stream = indexOfKind(controller, RESCUE_KIND_AVCHD_STREAM);
  ASSERT_GE(stream, 0) << "the recording was not found";
  const Records records = mergedRecords(controller);
  int note = -1;
  for (size_t i = 0; i < records.size(); ++i)
    if (std::string(records[i]->fileName) == "NOTE.TXT") note = static_cast<int>(i);
  ASSERT_GE(note, 0);
  EXPECT_EQ(controller.IsAvchdStreamFile(stream, "/out/clip.bin"), 1);
  EXPECT_EQ(controller.IsAvchdStreamFile(note, "/out/NOTE.mts"), 1);
  EXPECT_EQ(controller.IsAvchdStreamFile(note, "/out/NOTE.TXT"), 0);
  EXPECT_EQ(testsupport::errorOf([&] { controller.IsAvchdStreamFile(controller.getNumberOfRescueFiles(), "a.mts"); }),
            87u);

  std::string clip = out.file("00001.MTS");
  auto paths = std::make_shared<std::vector<std::string>>();
  controller.saveFile(stream, clip.data(), 0);
  paths->push_back(clip);
  // A rebuild whose stream file is a pipe stays at its first read until the pipe is written: a
  // second rebuild meanwhile is refused, and so is the estimate.
  const std::string pipe = out.file("HELD.MTS");
  testsupport::runOrFail("mkfifo " + testsupport::shellQuote(pipe));
  controller.restoreAvchd(out.file("held"), std::make_shared<std::vector<std::string>>(1, pipe));
  EXPECT_EQ(testsupport::errorOf([&] { controller.restoreAvchd(out.file("tree"), paths); }), 170u);
  EXPECT_EQ(controller.getRescueTime(kCardLetter), 0u);
  testsupport::runOrFail(": > " + testsupport::shellQuote(pipe));
  finishRebuild(controller);
  // A rebuild under a file fails on its worker; the next one starts afresh and succeeds.
  std::ofstream(out.file("blocked")) << "x";
  controller.restoreAvchd(out.file("blocked/tree"), paths);
  EXPECT_NE(testsupport::errorOf([&] { finishRebuild(controller); }), 0u);
  controller.restoreAvchd(out.file("tree"), paths);
  finishRebuild(controller);
  EXPECT_TRUE(std::filesystem::exists(out.file("tree/PRIVATE/AVCHD/BDMV/STREAM/00000.MTS")));
  // The rebuild moved the stream into the tree; a last rebuild of it fails and leaves its error.
  paths->front() = out.file("tree/PRIVATE/AVCHD/BDMV/STREAM/00000.MTS");
  controller.restoreAvchd(out.file("blocked/tree"), paths);
  EXPECT_NE(testsupport::errorOf([&] { finishRebuild(controller); }), 0u) << "a failure left in the engine";

  controller.rescue(kCardLetter, 0);
  EXPECT_NO_THROW(pollToEnd(controller));
  EXPECT_EQ(indexOfKind(controller, RESCUE_KIND_AVCHD_STREAM), -1);
  for (const auto& record : mergedRecords(controller))
    EXPECT_FALSE(controller.IsAvchdStreamFileExt(record->fileName)) << record->fileName;
  EXPECT_EQ(testsupport::raisedBy([&] { controller.restoreAvchd(out.file("tree2"), paths); }).line, 1530u)
      << "no AVCHD engine after a rescue without salvage";
  EXPECT_EQ(testsupport::fileDigest(card.path()), digestBefore);
}

}  // namespace
}  // namespace controllertest
