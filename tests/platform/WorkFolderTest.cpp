#include <gtest/gtest.h>
#include <sys/stat.h>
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
