// The help file beside the program, its context 1000, and how it is opened.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/help/Help.h"
#include "platform/PluginModules.h"
#include "tests/app/support/TestUser.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextFile.h"

namespace fs = std::filesystem;

namespace {

const std::string kHelpFile = std::string(HALVOMEND_BIN_DIR) + "/Halvomend.chm";

}  // namespace

TEST(HelpFile, IsBuiltBesideTheProgramWithContext1000OnAPageOfIts) {
  REQUIRE_TOOL("chmls");
  ASSERT_TRUE(fs::is_regular_file(kHelpFile));
  // chmls writes the aliases beside the file it reads.
  testsupport::TempDir dir;
  const std::string copy = dir.file("Halvomend.chm");
  fs::copy_file(kHelpFile, copy);
  testsupport::runOrFail("chmls extractalias " + copy + " >/dev/null");
  const std::string aliases = testsupport::readTextFile(dir.file("Halvomend.ali"));
  const std::string prefix = "helpid1000=";
  ASSERT_TRUE(aliases.starts_with(prefix)) << aliases;
  // For "helpid1000=special-folders.html" and a newline, the prefix is 11 characters long and the
  // line ends at 31, which leaves the 20 characters of the topic.
  const std::string topic = aliases.substr(prefix.size(), aliases.find_first_of("\r\n") - prefix.size());
  EXPECT_EQ(topic, "special-folders.html");
  // The topic is a page inside the file, not a path on the machine that built it.
  const std::string pages = testsupport::runOrFail("chmls -p -n list " + kHelpFile);
  // The slash before and the newline after make the whole file name match, not just a part of a
  // longer one.
  EXPECT_NE(pages.find("/" + topic + "\n"), std::string::npos) << pages;
  for (const char* page : {"/index.html", "/contents.hhc", "/finish.html"})
    EXPECT_NE(pages.find(std::string(page) + "\n"), std::string::npos) << page;
  const std::string system = testsupport::runOrFail("chmls printsystem " + kHelpFile + " 2>/dev/null");
  EXPECT_NE(system.find(":index.html"), std::string::npos) << system;
}

TEST(HelpFile, IsOpenedBesideTheProgramByTheViewerAsTheUser) {
  EXPECT_EQ(GetHelpFilePath(), platform::programFolder() + "Halvomend.chm");
  testsupport::TestUser user;
  const std::string bin = user.usersFolder("bin");
  // The probe takes the viewer's name, and PATH is cut down to its folder, so a viewer installed
  // on the machine is not found there.
  const std::string viewer = bin + "/xchm";
  fs::copy_file(SPAWN_PROBE, viewer);
  user.environment().set("PATH", bin);

  // Waits up to 3000 times 10 ms, about 30 seconds, for the probe's record. Removing it after
  // reading makes the next call wait for the next launch instead of reading the old record again.
  const auto record = [&] {
    for (int i = 0; i < 3000 && !fs::exists(viewer + ".record"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string text = testsupport::readTextFile(viewer + ".record");
    fs::remove(viewer + ".record");
    return text;
  };
  OpenHelpContext(kHelpContextSpecialFolders);
  const std::string atContext = record();
  // The space after the number keeps uid 100 from matching a record of uid 1000.
  EXPECT_TRUE(atContext.starts_with("uid=" + std::to_string(user.uid()) + " ")) << atContext;
  EXPECT_TRUE(atContext.ends_with("arg=--contextid=1000\narg=" + GetHelpFilePath() + "\n")) << atContext;
  OpenHelp();
  // The folder expected is the user's home, or "/" when that is empty or not a directory. The path
  // follows the cwd line directly, so a context argument between them would fail the test.
  EXPECT_TRUE(record().ends_with(
      "cwd=" + (user.home().empty() || !fs::is_directory(user.home()) ? std::string("/") : user.home()) +
      "\narg=" + GetHelpFilePath() + "\n"));

  // Without a viewer nothing happens.
  fs::remove(viewer);
  // These calls only have to return. Calling record here would wait out its full 30 seconds.
  OpenHelp();
  OpenHelpContext(kHelpContextSpecialFolders);
}
