// The fixture cache shared by the test processes that ctest starts side by side.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/endtoend/FixtureCards.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kProcesses = 8;
constexpr int kRounds = 30;

// In a process of its own: waits at the gate, takes the version's folder, puts a folder of its own
// into it, and answers whether that is still there a moment later.
[[noreturn]] void putIntoTheVersionFolder(const std::string& root, int gate) {
  char released = 0;
  const bool opened = read(gate, &released, 1) == 0;  // the end of the pipe opens the gate
  bool kept = false;
  try {
    const fs::path mine = fs::path(endtoend::versionFolder(root, "endtoend-new")) / std::to_string(getpid());
    fs::create_directory(mine);
    usleep(20000);
    kept = fs::exists(mine);
  } catch (const fs::filesystem_error&) {
  }
  _exit(opened && kept ? 0 : 1);
}

}  // namespace

// Every process of a fresh build finds the cache empty of its version, and the first to make the
// version's folder clears the cards of the last version away; no process may clear away what
// another one has already put into the new folder.
TEST(FixtureCache, ProcessesStartingTogetherKeepWhatTheOthersPutIntoTheirVersionsFolder) {
  const testsupport::TempDir cache;
  for (int round = 0; round < kRounds; ++round) {
    const std::string root = cache.file("round" + std::to_string(round));
    fs::create_directories(root + "/endtoend-old/FAT32");
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> processes;
    for (int i = 0; i < kProcesses; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        close(gate[1]);
        putIntoTheVersionFolder(root, gate[0]);
      }
      processes.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    for (const pid_t pid : processes) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ": a folder was cleared away";
    }
    EXPECT_FALSE(fs::exists(root + "/endtoend-old")) << "the last version's cards stay";
    EXPECT_EQ(std::distance(fs::directory_iterator(root + "/endtoend-new"), fs::directory_iterator()), kProcesses);
  }
}
