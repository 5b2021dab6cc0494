/*
 * Empties a card of mounts by looping: ask for the disk's mounts, unmount the one listed last, ask
 * again, until nothing is left or one unmount fails. The effective user picks the route for each
 * round, a direct system call for root and a child process for everyone else. Both routes set the
 * last error and the failure text themselves, so the loop only passes their refusal on.
 */
#include "CardUnmount.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "ErrorCodes.h"
#include "LastError.h"
#include "MountedVolumes.h"

extern char** environ;

namespace platform {

namespace {

// A card has few file systems; the bound ends the loop should one never go.
constexpr int kMostUnmounts = 16;

std::string fileSystemAt(const Mount& mount) { return "The card's file system at " + mount.mountPoint; }

std::string inUseText(const Mount& mount) {
  return fileSystemAt(mount) + " is in use: close the programs and windows that use it, then try again.";
}

bool unmountAsRoot(const Mount& mount, std::string& failureText) {
  if (umount2(mount.mountPoint.c_str(), 0) == 0) return true;
  // Saved at once, since later calls may overwrite errno before the text is built.
  const int err = errno;
  setLastErrorFromErrno(err);
  failureText = err == EBUSY ? inUseText(mount)
                             : fileSystemAt(mount) + " cannot be unmounted (" + std::strerror(err) + ").";
  return false;
}

// udisksctl runs from an argument vector: no shell ever reads the device's name.
bool unmountThroughUdisks(const Mount& mount, std::string& failureText) {
  std::vector<char*> arguments;
  for (const char* argument :
       {"udisksctl", "unmount", "--block-device", mount.devicePath.c_str(), "--no-user-interaction"})
    arguments.push_back(const_cast<char*>(argument));
  arguments.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Set ahead for both failures below; a success leaves it set too, so only the return value tells
  // the outcome.
  setLastError(ERROR_ACCESS_DENIED);
  if (spawned != 0) {
    failureText = fileSystemAt(mount) +
                  " is mounted, and only root can unmount it without udisksctl: unmount it, then try again.";
    return false;
  }
  int status = 0;
  // A signal may interrupt the wait; it is repeated so that the child's status is still collected.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal has no exit code and counts as a failure.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  failureText = fileSystemAt(mount) +
                " cannot be unmounted; it may be in use: close the programs and windows that use it, then try again.";
  return false;
}

}  // namespace

bool unmountCard(const std::string& diskPath, std::string& failureText) {
  failureText.clear();
  for (int round = 0; round < kMostUnmounts; ++round) {
    const std::vector<Mount> mounts = mountsOfDisk(diskPath);
    if (mounts.empty()) return true;
    // The last mounted first: a file system mounted inside another goes before it.
    const Mount& last = mounts.back();
    if (!(geteuid() == 0 ? unmountAsRoot(last, failureText) : unmountThroughUdisks(last, failureText))) return false;
  }
  // The loop looks before each unmount but not after the sixteenth: a disk with exactly 16 mounts
  // is found empty only here.
  const std::vector<Mount> left = mountsOfDisk(diskPath);
  if (left.empty()) return true;
  setLastError(ERROR_ACCESS_DENIED);
  failureText = fileSystemAt(left.back()) + " stays mounted: unmount it, then try again.";
  return false;
}

}  // namespace platform
