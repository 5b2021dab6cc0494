#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/WorkFolder.h"
#include "tests/support/ImageFile.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kName = "__Halvomend";

// Points the temporary folder at a folder of the test's own.
class WorkFolder : public testing::Test {
 protected:
  void SetUp() override {
    const char* previous = std::getenv("TMPDIR");
    if (previous) m_previous = previous;
    setenv("TMPDIR", m_temp.path().c_str(), 1);
  }
  void TearDown() override {
    if (m_previous.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", m_previous.c_str(), 1);
  }

  std::string workPath() const { return m_temp.file(kName); }

  testsupport::TempDir m_temp;
  std::string m_previous;
};

mode_t modeOf(const std::string& path) {
  struct stat st{};
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

struct Squatter {
  const char* name;
  std::function<void(const std::string& path, const std::string& elsewhere)> plant;
  bool needsRoot = false;
};

void PrintTo(const Squatter& s, std::ostream* os) { *os << s.name; }

class WorkFolderSquatted : public WorkFolder, public testing::WithParamInterface<Squatter> {};

}  // namespace

TEST_F(WorkFolder, IsCreatedPrivateWhateverTheUmask) {
  const mode_t previous = umask(0277);  // would leave the owner without write access
  const std::string folder = platform::privateWorkFolder(kName);
  umask(previous);
  EXPECT_EQ(folder, workPath() + "/");
  EXPECT_EQ(modeOf(workPath()), 0700u);
  EXPECT_EQ(platform::temporaryFolder(), m_temp.path().string() + "/");
}

TEST_F(WorkFolder, AnExistingPrivateFolderIsUsedAsItIs) {
  ASSERT_FALSE(platform::privateWorkFolder(kName).empty());
  testsupport::createImage(workPath() + "/FAT0001.BIN", 3);
  EXPECT_EQ(platform::privateWorkFolder(kName), workPath() + "/");
  EXPECT_TRUE(fs::exists(workPath() + "/FAT0001.BIN"));
}

// Whatever another user left under the name is not used, nor changed.
TEST_P(WorkFolderSquatted, IsRefused) {
  if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "skipped: needs root to hand a folder to another user";
  const std::string elsewhere = m_temp.file("elsewhere");
  fs::create_directory(elsewhere);
  fs::permissions(elsewhere, fs::perms::owner_all, fs::perm_options::replace);
  GetParam().plant(workPath(), elsewhere);
  const mode_t before = modeOf(workPath());
  platform::setLastError(0);
  EXPECT_EQ(platform::privateWorkFolder(kName), "");
  EXPECT_EQ(platform::lastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(modeOf(workPath()), before);
}

// A holder passes over it to a folder of its own and leaves it as it was.
TEST_P(WorkFolderSquatted, IsPassedOverByAHolder) {
  if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "skipped: needs root to hand a folder to another user";
  const std::string elsewhere = m_temp.file("elsewhere");
  fs::create_directory(elsewhere);
  fs::permissions(elsewhere, fs::perms::owner_all, fs::perm_options::replace);
  testsupport::createImage(elsewhere + "/FAT0001.BIN", 3);
  GetParam().plant(workPath(), elsewhere);
  const mode_t before = modeOf(workPath());
  const auto held = platform::HeldWorkFolder::take(kName);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->path(), workPath() + "-2/");
  EXPECT_EQ(modeOf(workPath()), before);
  EXPECT_TRUE(fs::exists(elsewhere + "/FAT0001.BIN"));
}

INSTANTIATE_TEST_SUITE_P(
    Squatters, WorkFolderSquatted,
    testing::Values(
        Squatter{"link_to_a_private_folder",
                 [](const std::string& path, const std::string& elsewhere) { fs::create_directory_symlink(elsewhere, path); }},
        Squatter{"folder_others_may_enter",
                 [](const std::string& path, const std::string&) {
                   fs::create_directory(path);
                   fs::permissions(path, fs::perms::all, fs::perm_options::replace);
                 }},
        Squatter{"plain_file", [](const std::string& path, const std::string&) { testsupport::createImage(path, 1); }},
        Squatter{"folder_of_another_user",
                 [](const std::string& path, const std::string&) {
                   fs::create_directory(path);
                   fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
                   ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
                 },
                 true}),
    [](const testing::TestParamInfo<Squatter>& param) { return std::string(param.param.name); });

namespace {

// A process of its own that holds the folder's lock until it is killed, as another running program would.
class HoldingProcess {
 public:
  explicit HoldingProcess(const std::string& folder) {
    int ready[2];
    if (pipe(ready) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {  // only calls that are safe after a fork
      const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
      const char answer = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
      if (write(ready[1], &answer, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char answer = 'n';
    m_holding = m_pid > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
    close(ready[0]);
  }
  ~HoldingProcess() { end(); }

  bool holding() const { return m_holding; }
  void end() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  bool m_holding = false;
};

}  // namespace

// Two holders in one process never share a folder, and neither touches the other's files.
TEST_F(WorkFolder, TwoHoldersInOneProcessGetFoldersOfTheirOwn) {
  const auto first = platform::HeldWorkFolder::take(kName);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->path(), workPath() + "/");
  testsupport::createImage(first->path() + "FAT0001.BIN", 3);
  const auto second = platform::HeldWorkFolder::take(kName);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->path(), workPath() + "-2/");
  EXPECT_EQ(modeOf(workPath() + "-2"), 0700u);
  EXPECT_TRUE(fs::exists(first->path() + "FAT0001.BIN"));
}

// The lock belongs to the process: while another one lives and holds the folder it is neither used
// nor emptied; once that process has died, whoever takes the folder removes what it left behind.
TEST_F(WorkFolder, AFolderIsHeldUntilItsProcessDiesAndIsThenCleaned) {
  ASSERT_FALSE(platform::privateWorkFolder(kName).empty());
  testsupport::createImage(workPath() + "/FAT0001.BIN", 3);
  HoldingProcess other(workPath());
  ASSERT_TRUE(other.holding());
  {
    const auto held = platform::HeldWorkFolder::take(kName);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->path(), workPath() + "-2/");
    EXPECT_TRUE(fs::exists(workPath() + "/FAT0001.BIN"));
  }
  other.end();
  const auto held = platform::HeldWorkFolder::take(kName);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->path(), workPath() + "/");
  EXPECT_TRUE(fs::is_empty(workPath()));
}

// Folders that dead holders left under the other names are emptied and removed; a folder inside one
// is not entered, and keeps that one in place.
TEST_F(WorkFolder, FoldersLeftBehindAreRemoved) {
  for (const char* left : {"-3", "-32"}) {
    ASSERT_FALSE(platform::privateWorkFolder(std::string(kName) + left).empty());
    testsupport::createImage(workPath() + left + "/FILE0001.BIN", 3);
  }
  ASSERT_FALSE(platform::privateWorkFolder(std::string(kName) + "-5").empty());
  fs::create_directory(workPath() + "-5/kept");
  testsupport::createImage(workPath() + "-5/kept/photo.jpg", 3);
  const auto held = platform::HeldWorkFolder::take(kName);
  ASSERT_TRUE(held);
  EXPECT_FALSE(fs::exists(workPath() + "-3"));
  EXPECT_FALSE(fs::exists(workPath() + "-32"));
  EXPECT_TRUE(fs::exists(workPath() + "-5/kept/photo.jpg"));
}
