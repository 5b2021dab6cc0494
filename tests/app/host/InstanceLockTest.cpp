// One instance at a time: the lock refuses a second holder and is free again once its holder is gone,
// however it went.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/host/InstanceLock.h"
#include "tests/app/support/TestUser.h"

namespace fs = std::filesystem;

namespace {

// Tries the lock within one process, through several lock objects, and between two, through a
// forked child that reports over a pipe and then sleeps. The fixture's test user supplies the
// runtime folder where the lock file is expected, so a test can check its owner, put a link in its
// place or take the folder away.
class Lock : public testing::Test {
 protected:
  std::string lockFile() const { return m_user.root().string() + "/runtime/halvomend/VESKARO.lock"; }

  testsupport::TestUser m_user;
};

// A child process that takes the lock and holds it until it is killed.
pid_t holdInChild() {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    host::InstanceLock lock;
    const char taken = lock.acquire("VESKARO") ? '1' : '0';
    if (write(ready[1], &taken, 1) != 1) _exit(1);
    for (;;) pause();
  }
  // With the parent's own write end closed, a child that dies before it reports makes the read
  // return 0 instead of blocking for ever.
  close(ready[1]);
  char taken = 0;
  const bool told = read(ready[0], &taken, 1) == 1;
  close(ready[0]);
  if (told && taken == '1') return child;
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return -1;
}

}  // namespace

TEST_F(Lock, ASecondHolderIsRefusedUntilTheFirstReleases) {
  host::InstanceLock first;
  ASSERT_TRUE(first.acquire("VESKARO"));
  EXPECT_TRUE(first.held());
  EXPECT_EQ(testsupport::TestUser::ownerOf(lockFile()), m_user.uid());

  host::InstanceLock second;
  EXPECT_FALSE(second.acquire("VESKARO"));
  EXPECT_FALSE(second.held());
  // A lock under another name is independent of the one still held.
  host::InstanceLock other;
  EXPECT_TRUE(other.acquire("ANOTHER"));

  first.release();
  EXPECT_TRUE(second.acquire("VESKARO"));
}

TEST_F(Lock, IsFreedWhenItsHolderDies) {
  const pid_t holder = holdInChild();
  ASSERT_GT(holder, 0);
  host::InstanceLock lock;
  EXPECT_FALSE(lock.acquire("VESKARO"));
  kill(holder, SIGKILL);
  // kill only sends the signal; waiting makes sure the child has ended, and its open files with
  // it, before the lock is tried again.
  waitpid(holder, nullptr, 0);
  EXPECT_TRUE(lock.acquire("VESKARO"));
}

TEST_F(Lock, ALinkInPlaceOfTheLockFileIsRefused) {
  const std::string target = m_user.root().string() + "/target";
  {
    // Taking the lock once makes the folders in which the link is then put.
    host::InstanceLock make;
    ASSERT_TRUE(make.acquire("VESKARO"));
  }
  fs::remove(lockFile());
  std::ofstream(target) << "untouched";
  fs::create_symlink(target, lockFile());
  host::InstanceLock lock;
  EXPECT_FALSE(lock.acquire("VESKARO"));
  // Nine bytes is the length of "untouched", so the target was neither emptied nor added to.
  EXPECT_EQ(fs::file_size(target), 9u);
}

TEST_F(Lock, WithoutARuntimeFolderLivesInTheStateFolder) {
  m_user.environment().set("XDG_RUNTIME_DIR", m_user.root().string() + "/missing");
  // An existing /run/user/<uid> still serves when XDG_RUNTIME_DIR names a missing folder, so the
  // state folder's turn comes only without both.
  if (fs::exists("/run/user/" + std::to_string(m_user.uid()))) GTEST_SKIP() << "skipped: the user has a runtime folder";
  host::InstanceLock lock;
  ASSERT_TRUE(lock.acquire("VESKARO"));
  EXPECT_TRUE(fs::exists(m_user.stateFolder() + "/halvomend/VESKARO.lock"));
}
