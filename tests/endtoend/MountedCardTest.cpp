// A card the desktop has mounted, as a loop device made from a FAT32 image: the rescue unmounts its
// file system (never lazily) and reads it; a file system in use stays mounted and the rescue fails
// with a message that names its mount point; the drive list's probe leaves the card mounted. As a
// user, the unmount goes through udisksctl, run from an argument vector. Mounting needs root: the
// mounts are made in a mount namespace of the test process's own. The kernel's FAT driver mounts the
// card where it has one, else fusefat as a block-device file system, as the FUSE drivers of cards do.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/QzException.h"
#include "common/QzSectorStream.h"
#include "platform/CardUnmount.h"
#include "platform/DriveProbe.h"
#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/MountedVolumes.h"
#include "tests/endtoend/ControllerHarness.h"
#include "tests/fatrescue/FatImage.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/TempDir.h"

namespace endtoend {

namespace {

namespace fs = std::filesystem;
using testsupport::shellQuote;

constexpr char kLetter = 'M';
constexpr uint64_t kCardBytes = 40ull << 20;
constexpr uint64_t kPhotoBytes = 300000;
constexpr uid_t kNobody = 65534;

// The FAT32 card in an image, and how it is mounted: the whole disk, or its first partition.
enum class Layout { WholeDisk, Partition };

std::string layoutName(Layout layout) { return layout == Layout::WholeDisk ? "WholeDisk" : "Partition"; }

// The mount table writes a blank of a mount point as \040.
bool isMounted(const std::string& mountPoint) {
  std::ifstream mountinfo("/proc/self/mountinfo");
  const std::string table((std::istreambuf_iterator<char>(mountinfo)), {});
  std::string escaped;
  for (char c : mountPoint) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
  return table.find(" " + escaped + " ") != std::string::npos;
}

class MountedCard : public testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "skipped: mounting a card needs root";
    REQUIRE_TOOL("losetup");
    if (!testsupport::enterPrivateMountNamespace()) GTEST_SKIP() << "skipped: no mount namespace of our own here";
    const bool partitioned = GetParam() == Layout::Partition;
    m_image = m_dir.file("card.img");
    fattest::FatImage card(m_image, {.imageBytes = kCardBytes, .partitionStart = partitioned ? 2048u : 0u,
                                     .fatBits = 32, .sectorsPerCluster = 1});
    card.makeDirectory("DCIM");
    card.copyIn("DCIM/PHOTO.JPG", kPhotoBytes);
    m_digest = testsupport::fileDigest(m_image);
    const auto attached = testsupport::runCommand("losetup " + std::string(partitioned ? "-P " : "") +
                                                  "-f --show " + shellQuote(m_image) + " 2>/dev/null");
    if (attached.status != 0) GTEST_SKIP() << "skipped: losetup cannot attach a loop device here";
    m_disk = attached.output.substr(0, attached.output.find('\n'));
    m_volume = partitioned ? m_disk + "p1" : m_disk;
    if (partitioned && !fs::exists(m_volume))
      GTEST_SKIP() << "skipped: the kernel does not list the partitions of loop devices here";
    // A blank in the mount point, as a desktop's mount of a labelled card has.
    m_mountPoint = m_dir.file("card mount");
    fs::create_directory(m_mountPoint);
    if (!mountCard()) GTEST_SKIP() << "skipped: neither the kernel's FAT driver nor fusefat can mount the card here";
    platform::DriveEntry drive;
    drive.letter = kLetter;
    drive.volumePath = m_volume;
    drive.diskPath = m_disk;
    m_drive = std::make_unique<testsupport::ScopedDrive>(drive);
  }

  void TearDown() override {
    QzSectorStream::ReleaseInstance();
    m_drive.reset();
    if (!m_mountPoint.empty() && isMounted(m_mountPoint)) umount2(m_mountPoint.c_str(), MNT_DETACH);
    if (!m_disk.empty()) testsupport::runCommand("losetup -d " + shellQuote(m_disk));
  }

  bool mountCard() {
    if (mount(m_volume.c_str(), m_mountPoint.c_str(), "vfat", MS_RDONLY, nullptr) == 0) return true;
    if (errno != ENODEV || !testsupport::toolAvailable("fusefat")) return false;
    const std::string options = "ro,blkdev,fsname=" + m_volume;
    testsupport::runCommand("fusefat -o " + shellQuote(options) + " " + shellQuote(m_volume) + " " +
                            shellQuote(m_mountPoint) + " >/dev/null 2>&1");
    return isMounted(m_mountPoint);
  }

  std::string photo() const { return m_mountPoint + "/DCIM/PHOTO.JPG"; }

  testsupport::TempDir m_dir;
  std::string m_image;
  std::string m_digest;
  std::string m_disk;
  std::string m_volume;
  std::string m_mountPoint;
  std::unique_ptr<testsupport::ScopedDrive> m_drive;
};

TEST_P(MountedCard, TheRescueUnmountsTheCardAndFindsItsFiles) {
  ControllerHarness harness;
  ASSERT_TRUE(harness.rescue(kLetter, false));
  EXPECT_FALSE(isMounted(m_mountPoint));
  bool found = false;
  for (const auto& record : harness.records())
    found = found || (shownName(*record) == "PHOTO.JPG" && record->fileSize == kPhotoBytes);
  EXPECT_TRUE(found) << "the card's photo is not listed";
  EXPECT_EQ(testsupport::fileDigest(m_image), m_digest);
}

// What keeps a file system busy: a file open in it, or a process whose folder is in it.
enum class Holder { OpenFile, WorkingFolder };

TEST_P(MountedCard, AFileSystemInUseStaysMountedAndTheMessageNamesItsMountPoint) {
  for (const Holder holder : {Holder::OpenFile, Holder::WorkingFolder}) {
    SCOPED_TRACE(holder == Holder::OpenFile ? "an open file" : "a working folder");
    int file = -1;
    pid_t process = -1;
    if (holder == Holder::OpenFile) {
      file = open(photo().c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(file, 0);
    } else {
      process = fork();
      ASSERT_GE(process, 0);
      if (process == 0) {
        if (chdir(m_mountPoint.c_str()) == 0) execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
        _exit(1);
      }
      // The child is in the card's folder once its cwd link points there.
      for (int i = 0; i < 200 && fs::read_symlink("/proc/" + std::to_string(process) + "/cwd") != m_mountPoint; ++i)
        usleep(10000);
    }
    ControllerHarness harness;
    try {
      harness.controller().rescue(kLetter, 0);
      ADD_FAILURE() << "the rescue of a card in use started";
    } catch (const QzIOException& error) {
      EXPECT_EQ(error.getErrorCode(), ERROR_ACCESS_DENIED);
      EXPECT_NE(std::string(error.toString()).find(m_mountPoint), std::string::npos) << error.toString();
    }
    EXPECT_TRUE(isMounted(m_mountPoint));
    EXPECT_EQ(fs::file_size(photo()), kPhotoBytes) << "the card's file system is still usable";
    if (file >= 0) close(file);
    if (process > 0) {
      kill(process, SIGKILL);
      waitpid(process, nullptr, 0);
    }
  }
}

TEST_P(MountedCard, TheDriveListsProbeLeavesTheCardMounted) {
  uint64_t bytes = 0;
  ASSERT_TRUE(platform::probeDriveCapacity(kLetter, bytes)) << platform::lastError();
  // The file system's size where it reports one, else the device's.
  EXPECT_GT(bytes, kPhotoBytes);
  EXPECT_LE(bytes, kCardBytes);
  EXPECT_TRUE(isMounted(m_mountPoint));
}

// As a user the card is unmounted by udisksctl (here a stand-in that records its arguments and does
// not unmount): each way it can fail names the mount point, and the card stays mounted.
TEST_P(MountedCard, AsAUserTheCardIsUnmountedThroughUdisksctl) {
  testsupport::TempDir tools;
  fs::permissions(tools.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const std::string arguments = tools.file("arguments");
  struct Case {
    const char* what;
    const char* program;  // the stand-in's body; none: no udisksctl
    const char* expected;
  };
  const Case cases[] = {
      {"udisksctl refuses", "exit 1", "it may be in use"},
      {"udisksctl answers success but leaves it", "exit 0", "stays mounted"},
      {"udisksctl is missing", nullptr, "only root can unmount it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = tools.file(c.program ? "with" : "without");
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    if (c.program) {
      std::ofstream(folder + "/udisksctl") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << shellQuote(arguments) << "\n"
                                           << c.program << "\n";
      fs::permissions(folder + "/udisksctl", fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
      std::ofstream{arguments};
      fs::permissions(arguments,
                      fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec);
    }
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeEnds[0]);
      setenv("PATH", folder.c_str(), 1);
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
      std::string text;
      const bool unmounted = platform::unmountCard(m_disk, text);
      if (write(pipeEnds[1], text.data(), text.size()) < 0) _exit(3);
      _exit(unmounted ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::string text;
    char chunk[512];
    for (ssize_t got; (got = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the unmount did not fail";
    EXPECT_NE(text.find(m_mountPoint), std::string::npos) << text;
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    EXPECT_TRUE(isMounted(m_mountPoint));
    if (c.program) {
      std::ifstream recorded(arguments);
      const std::string given((std::istreambuf_iterator<char>(recorded)), {});
      EXPECT_EQ(given, "unmount\n--block-device\n" + m_volume + "\n--no-user-interaction\n");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MountedCard, testing::Values(Layout::WholeDisk, Layout::Partition),
                         [](const testing::TestParamInfo<Layout>& test) { return layoutName(test.param); });

}  // namespace

}  // namespace endtoend
