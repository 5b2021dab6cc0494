// Loading the plug-ins and the run's frame: what the controller sets, polls and gets back.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "tests/controller/CarvingFixtures.h"

namespace carvingtest {
namespace {

// Checks how the engine loads its plug-ins and how a run begins, ends and fails. Most tests build
// a card and a setup, change one condition such as the plug-in folder, the cancel flag, the drive
// or the work folder, and then run the engine. They read the outcome from the pending flag, the
// results, the card's log of reads, or the exception the run throws. The pending flag must return
// to 0 even when a run is cancelled or fails.
TEST(PluginHost, LoadsTheModulesOfTheFolderInNameOrderWithTheirPaths) {
  PluginFolder folder({"c_jpg_probe", "b_probe", "a_probe"});
  FileFormatRescue engine;
  ASSERT_EQ(engine.loadPlugins(folder.path()), 3);
  ASSERT_EQ(engine.getNumberOfPlugins(), 3u);
  const std::vector<int> ids{probeAt(engine, 0).id(), probeAt(engine, 1).id(), probeAt(engine, 2).id()};
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(std::string(engine.getPlugin(1).path), folder.path() + "/b_probe.so");

  // Loading again replaces the list.
  PluginFolder other({"b_probe"});
  EXPECT_EQ(engine.loadPlugins(other.path()), 1);
  EXPECT_EQ(probeAt(engine, 0).id(), 2);
}

TEST(PluginHost, AnEmptyPluginFolderGivesARunThatEndsAtOnce) {
  auto card = std::make_shared<ProbeCard>(256);
  layProbeFile(card->bytes, {.sector = 10});
  CarvingSetup setup(card, {});
  // Clears the log after the setup is built, so that the check for no reads covers the run alone.
  card->clearReads();
  setup.engine().run();
  EXPECT_EQ(setup.engine().getFatCheckPending(), 0);
  EXPECT_TRUE(setup.results().empty());
  EXPECT_TRUE(card->reads().empty());
  EXPECT_FALSE(std::filesystem::exists(setup.archivePath()));
}

// The card holds a probe file that the plug-in could find, and the drive is set, so the empty
// result comes from the cancel flag, which starts at 1 and is not cleared here.
TEST(PluginHost, AFreshEngineWaitsForTheControllerToClearCancel) {
  auto card = std::make_shared<ProbeCard>(256);
  layProbeFile(card->bytes, {.sector = 10});
  CarvingSetup setup(card, {"a_probe"});
  FileFormatRescue fresh;
  // The folder object lasts only until the end of this statement, so its path is good for this
  // load alone.
  fresh.loadPlugins(PluginFolder({"a_probe"}).path());
  EXPECT_EQ(fresh.getCancel(), 1);
  EXPECT_EQ(fresh.getFatCheckPending(), 1);
  fresh.setDriveLetter(kDriveLetter);
  fresh.run();
  EXPECT_TRUE(fresh.getArchiveFileVector()->empty());
  EXPECT_EQ(fresh.getFatCheckPending(), 0);
}

TEST(PluginHost, TheLastSectorIsTheOneSetElseTheDevicesLast) {
  auto card = std::make_shared<ProbeCard>(1000);
  CarvingSetup setup(card, {"a_probe"});
  EXPECT_EQ(setup.engine().getAvailableLastSector(), 999u);
  setup.engine().setLastSector(500);
  EXPECT_EQ(setup.engine().getAvailableLastSector(), 500u);

  // Without a card there is no last sector rather than one wrapped around.
  QzSectorStream::GetInstance()->CloseDrive();
  // A last sector of 0 counts as not set. Without this the 500 from above would still be the
  // answer and the closed device would not be asked.
  setup.engine().setLastSector(0);
  EXPECT_EQ(setup.engine().setDriveLetter(kDriveLetter), 0u);
  EXPECT_EQ(setup.engine().getAvailableLastSector(), 0u);
}

TEST(PluginHost, ARunOnAClosedCardFailsWithNotReady) {
  auto card = std::make_shared<ProbeCard>(256);
  CarvingSetup setup(card, {"a_probe"});
  // Closed only after the setup is built, so the run itself is what meets the missing drive.
  QzSectorStream::GetInstance()->CloseDrive();
  const QzIOException error = runFailure(setup.engine());
  EXPECT_EQ(error.getErrorCode(), 21u);
  EXPECT_STREQ(error.getErrorFileName(), "FileFormatRescue.cpp");
  EXPECT_EQ(setup.engine().getFatCheckPending(), 0);
}

TEST(PluginHost, ARunWithoutAWorkFolderFailsRatherThanWriteWhereTheProcessRuns) {
  auto card = std::make_shared<ProbeCard>(256);
  CarvingSetup setup(card, {"a_probe"});
  setup.engine().setArchiveFolder("");
  const QzIOException error = runFailure(setup.engine());
  EXPECT_EQ(error.getErrorCode(), 3u);
  EXPECT_EQ(error.getErrorLineNo(), 945u);
  // The relative name is looked up in the process's current directory, where an empty folder name
  // would lead; a file of that name already there would fail the test.
  EXPECT_FALSE(std::filesystem::exists("FILE0001.BIN"));
}

TEST(PluginHost, TheErrorRecordKeepsTheFailureOfTheRun) {
  auto card = std::make_shared<ProbeCard>(256);
  CarvingSetup setup(card, {"a_probe"});
  setup.engine().setErrDetail(QzIOException(21, "FileFormatRescue.cpp", 349));
  // Kept as a separate copy, taken before the run below clears the engine's record.
  const ZARN_ERR_DETAIL detail = setup.engine().getErrDetail().snapshot();
  EXPECT_EQ(detail.errorCode, 21u);
  EXPECT_EQ(detail.lineNo, 349u);
  EXPECT_STREQ(detail.fileName, "FileFormatRescue.cpp");
  // A new run starts with a clear record.
  setup.engine().run();
  EXPECT_EQ(setup.engine().getErrDetail().errorCode(), 0u);
}

}  // namespace
}  // namespace carvingtest
