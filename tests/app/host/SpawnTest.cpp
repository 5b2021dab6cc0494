// Programs started for the invoking user: as that user, from an argument vector taken literally,
// with the desktop's environment, not waited for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/host/Desktop.h"
#include "app/host/Spawn.h"
#include "tests/app/support/TestUser.h"
#include "tests/support/TextFile.h"

namespace fs = std::filesystem;

namespace {

// The probe, copied into a folder of the user's that is put first in PATH under the names asked for.
class Spawned : public testing::Test {
 protected:
  void SetUp() override {
    m_bin = m_user.usersFolder("bin");
    // The user's folder comes first so that an installed probe hides a real program of the same
    // name; the system folders stay for id, printf and sleep.
    m_user.environment().set("PATH", m_bin + ":/usr/bin:/bin");
    m_user.environment().set("DISPLAY", ":42");
    m_user.environment().set("SECRET_OF_ROOT", "kept from the user");
  }

  // The probe names its record after its own argv[0], so the path returned here is also what
  // recordOf needs, provided the program is started by its full path.
  std::string install(const std::string& name) {
    const std::string path = m_bin + "/" + name;
    fs::copy_file(SPAWN_PROBE, path, fs::copy_options::overwrite_existing);
    return path;
  }

  // The probe's record, once it has written it.
  static std::string recordOf(const std::string& probe) {
    const std::string record = probe + ".record";
    // Waits up to 3000 times 10 ms, 30 seconds. The probe writes under another name and renames
    // when done, so a record that exists is complete.
    for (int i = 0; i < 3000 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return testsupport::readTextFile(record);
  }

  // The first two lines of a record. Real and effective ids must both be the user's, for a process
  // that kept either of root's could get its rights back.
  std::string expectedIdentity() const {
    return "uid=" + std::to_string(m_user.uid()) + " euid=" + std::to_string(m_user.uid()) +
           "\ngid=" + std::to_string(m_user.gid()) + " egid=" + std::to_string(m_user.gid()) + "\n";
  }

  testsupport::TestUser m_user;
  std::string m_bin;
};

}  // namespace

TEST_F(Spawned, RunsAsTheInvokingUserWithShellCharactersPassedLiterally) {
  const std::string probe = install("probe");
  // A shell would run, expand, split or redirect these words. The last is empty and must still
  // arrive as an argument of its own.
  const std::vector<std::string> words = {
      "two words", "$(touch /tmp/pwned)", "; rm -rf ~", "*", "`id`", "'\"", "a|b", ">out", "\\n", ""};
  // With --wait the probe holds back its record until the .go file appears, which shows whether
  // startAsUser returned before the program ended.
  std::vector<std::string> argv = {"probe", "--wait"};
  argv.insert(argv.end(), words.begin(), words.end());
  ASSERT_TRUE(host::startAsUser(argv));
  // It was not waited for: it writes nothing before it is let go.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(probe + ".record"));
  std::ofstream(probe + ".go").put('\n');

  const std::string record = recordOf(probe);
  EXPECT_TRUE(record.starts_with(expectedIdentity())) << record;
  std::string arguments;
  for (const std::string& word : words) arguments += "arg=" + word + "\n";
  // The words come last in the record, one a line, so comparing its end checks their order and
  // their number from the first to the empty one.
  EXPECT_TRUE(record.ends_with(arguments)) << record;
  EXPECT_NE(record.find("DISPLAY=:42\n"), std::string::npos) << record;
  // Would exist had a shell run the second word.
  EXPECT_FALSE(fs::exists("/tmp/pwned"));
  // Only when the tests run for another user is the environment replaced; otherwise the variables
  // set here are the user's own.
  if (m_user.foreign()) {
    // The user's home, their folders, none of root's other variables.
    EXPECT_NE(record.find("HOME=" + m_user.home() + "\n"), std::string::npos) << record;
    EXPECT_NE(record.find("XDG_CONFIG_HOME=" + m_user.configFolder() + "\n"), std::string::npos) << record;
    EXPECT_NE(record.find("SECRET_OF_ROOT=(unset)\n"), std::string::npos) << record;
  }
}

TEST_F(Spawned, AProgramThatCannotBeFoundIsNotStarted) {
  EXPECT_FALSE(host::startAsUser({"no-such-program-anywhere"}));
  // A name with a slash is a path and is not looked up in PATH, and an empty vector names no
  // program at all.
  EXPECT_FALSE(host::startAsUser({m_bin + "/missing"}));
  EXPECT_FALSE(host::startAsUser({}));
  EXPECT_FALSE(host::runAsUser({"no-such-program-anywhere"}, std::chrono::seconds(5)));
}

TEST_F(Spawned, RunToItsEndAnswersItsOutput) {
  // printf uses its format again for each argument, so the bars show where one ends: "a b" stayed
  // whole and $HOME was not expanded.
  EXPECT_EQ(host::runAsUser({"printf", "%s|", "a b", "$HOME"}, std::chrono::seconds(5)), "a b|$HOME|");
  EXPECT_EQ(host::runAsUser({"id", "-u"}, std::chrono::seconds(5)), std::to_string(m_user.uid()) + "\n");
  // A program that ends with a failure status gives no answer, which differs from an empty output.
  EXPECT_FALSE(host::runAsUser({"false"}, std::chrono::seconds(5)));
  const auto start = std::chrono::steady_clock::now();
  // The sleep outlasts its 200 ms limit by far. The bound of ten seconds leaves room for a slow
  // machine and still proves that the 30 were not waited out.
  EXPECT_FALSE(host::runAsUser({"sleep", "30"}, std::chrono::milliseconds(200)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(Spawned, TheFileManagerAndTheHelpViewerGetThePathAsOneArgument) {
  const std::string fileManager = install("xdg-open");
  // Has both a blank and a semicolon, either of which would cut the path in two in a shell.
  const std::string folder = m_user.root().string() + "/Saved; photos/0001";
  EXPECT_TRUE(host::openFolderInFileManager(folder));
  EXPECT_TRUE(recordOf(fileManager).ends_with("arg=" + folder + "\n"));

  const std::string viewer = install("xchm");
  EXPECT_TRUE(host::openHelpViewer("/opt/help/Halvomend.chm", 1000));
  const std::string record = recordOf(viewer);
  EXPECT_TRUE(record.starts_with(expectedIdentity())) << record;
  EXPECT_TRUE(record.ends_with("arg=--contextid=1000\narg=/opt/help/Halvomend.chm\n")) << record;
  // Otherwise recordOf would find the first start's record at once and not wait for the second.
  fs::remove(viewer + ".record");
  EXPECT_TRUE(host::openHelpViewer("/opt/help/Halvomend.chm"));
  const std::string atDefaultTopic = recordOf(viewer);
  EXPECT_TRUE(atDefaultTopic.ends_with("\narg=/opt/help/Halvomend.chm\n")) << atDefaultTopic;
  EXPECT_EQ(atDefaultTopic.find("--contextid"), std::string::npos) << atDefaultTopic;
}

TEST_F(Spawned, AMissingHelpViewerIsIgnored) {
  // Leaves out the system folders, so an xchm or xdg-open installed on the machine is not found
  // either.
  m_user.environment().set("PATH", m_bin);
  EXPECT_FALSE(host::openHelpViewer("/opt/help/Halvomend.chm", 1000));
  EXPECT_FALSE(host::openFolderInFileManager("/tmp"));
}
