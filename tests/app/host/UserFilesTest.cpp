// What the program makes for the invoking user is theirs, and a link planted in its place never
// leads a write elsewhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/host/UserFiles.h"
#include "tests/app/support/TestUser.h"
#include "tests/support/TextFile.h"

namespace fs = std::filesystem;

namespace {

// Lets the program make folders, append to files and hand over ownership for a test user, then
// checks owners, permissions and contents on disk. The refusal tests first put something
// unexpected where the file or folder belongs, try to write to it, and then look at what it leads
// to. Run as root, the tests act for another user, so files the test itself makes belong to
// someone else than those made for the user. The folder is made through the test user, which must
// therefore be declared before it.
class UserFiles : public testing::Test {
 protected:
  testsupport::TestUser m_user;
  std::string m_folder = m_user.usersFolder("files");
};

}  // namespace

TEST_F(UserFiles, FoldersMadeForTheUserAreTheirsAndThoseThereBeforeKeepTheirOwner) {
  const std::string deep = m_user.root().string() + "/made/for/the/user";
  ASSERT_TRUE(host::createUserFolders(deep, 0700));
  // This level was there before, so it keeps the owner it had; the four below it are new and go to
  // the user.
  EXPECT_EQ(testsupport::TestUser::ownerOf(m_user.root().string()), geteuid());
  for (const char* level : {"/made", "/made/for", "/made/for/the", "/made/for/the/user"}) {
    const std::string path = m_user.root().string() + level;
    EXPECT_EQ(testsupport::TestUser::ownerOf(path), m_user.uid()) << level;
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all) << level;
  }
  // Folders that exist already count as success, so a caller need not check first.
  EXPECT_TRUE(host::createUserFolders(deep));  // already there
  std::ofstream(m_user.root() / "plain").put('x');
  // A plain file in the middle of the path cannot hold a folder.
  EXPECT_FALSE(host::createUserFolders(m_user.root().string() + "/plain/below"));
  EXPECT_FALSE(host::createUserFolders(""));
}

TEST_F(UserFiles, AppendingCreatesAPrivateFileOfTheUsersAndAppends) {
  ASSERT_TRUE(host::appendToUserFile(m_folder, "report.log", "first\n"));
  ASSERT_TRUE(host::appendToUserFile(m_folder, "report.log", "second\n"));
  const std::string path = m_folder + "/report.log";
  EXPECT_EQ(testsupport::readTextFile(path), "first\nsecond\n");
  EXPECT_EQ(testsupport::TestUser::ownerOf(path), m_user.uid());
  // Read and write for the owner and nothing for others, as the log and settings may hold private
  // paths.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(UserFiles, ALinkOrAnythingButAPlainFileInPlaceOfTheFileIsRefused) {
  const std::string target = m_user.root().string() + "/target";
  std::ofstream(target) << "untouched";
  fs::create_symlink(target, m_folder + "/link.log");
  EXPECT_FALSE(host::appendToUserFile(m_folder, "link.log", "planted"));

  // A hard link looks like any plain file when it is opened, so refusing symbolic links does not
  // catch it; the second name has to be noticed.
  fs::create_hard_link(target, m_folder + "/hard.log");
  EXPECT_FALSE(host::appendToUserFile(m_folder, "hard.log", "planted"));
  EXPECT_EQ(testsupport::readTextFile(target), "untouched");

  // Opening a pipe for writing normally waits for a reader, and there is none here, so a plain
  // open would hang the test.
  ASSERT_EQ(mkfifo((m_folder + "/pipe.log").c_str(), 0600), 0);
  EXPECT_FALSE(host::appendToUserFile(m_folder, "pipe.log", "planted"));  // and does not block

  fs::create_directory(m_folder + "/folder.log");
  EXPECT_FALSE(host::appendToUserFile(m_folder, "folder.log", "planted"));
}

TEST_F(UserFiles, ALinkInPlaceOfTheFolderIsRefused) {
  const std::string elsewhere = m_user.usersFolder("elsewhere");
  // The link is in the folder's place and not the file's, so a check of the last part of the path
  // alone would miss it.
  fs::create_directory_symlink(elsewhere, m_user.root() / "linked");
  EXPECT_FALSE(host::appendToUserFile(m_user.root().string() + "/linked", "report.log", "planted"));
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(UserFiles, AFileOfSomeoneElsesIsRefused) {
  if (!m_user.foreign()) GTEST_SKIP() << "skipped: needs root, to run for another user";
  const std::string path = m_folder + "/other.log";
  std::ofstream(path) << "root's";
  // User 1 is neither root nor the test user; only root can give a file away like this, hence the
  // skip above.
  ASSERT_EQ(chown(path.c_str(), 1, 1), 0);
  EXPECT_FALSE(host::appendToUserFile(m_folder, "other.log", "planted"));
  EXPECT_EQ(testsupport::readTextFile(path), "root's");
}

TEST_F(UserFiles, GivingALinkGivesTheLinkNotWhatItLeadsTo) {
  const std::string target = m_user.root().string() + "/target";
  std::ofstream(target) << "root's";
  const std::string link = m_user.root().string() + "/link";
  fs::create_symlink(target, link);
  // Changing the owner of a link by its path follows it unless told not to, and the target would
  // then become the user's.
  EXPECT_TRUE(host::giveToInvokingUser(link));
  EXPECT_EQ(testsupport::TestUser::ownerOf(link), m_user.uid());
  EXPECT_EQ(testsupport::TestUser::ownerOf(target), geteuid());
}
