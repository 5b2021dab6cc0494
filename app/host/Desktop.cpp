/*
 * Runs the desktop's own programs under the user's identity. The pictures folder needs an answer,
 * so that query is waited for, up to a limit; the file manager and the help viewer are only
 * started.
 */
#include "app/host/Desktop.h"

#include <sys/stat.h>

#include <chrono>

#include "app/host/InvokingUser.h"
#include "app/host/Spawn.h"

namespace host {

namespace {

constexpr std::chrono::seconds kQueryTimeout{5};

bool isFolder(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string userPicturesFolder() {
  if (auto answer = runAsUser({"xdg-user-dir", "PICTURES"}, kQueryTimeout)) {
    // Only the first line counts; without a newline, find gives npos and substr takes the whole
    // answer.
    std::string folder = answer->substr(0, answer->find('\n'));
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // A relative answer or a folder that does not exist falls through to the home.
    if (folder.starts_with('/') && isFolder(folder)) return folder;
  }
  const std::string home = invokingUser().home;
  return isFolder(home) ? home : std::string();
}

bool openFolderInFileManager(const std::string& folder) { return startAsUser({"xdg-open", folder}); }

bool openHelpViewer(const std::string& helpFile, std::optional<unsigned> context) {
  if (!context) return startAsUser({"xchm", helpFile});
  return startAsUser({"xchm", "--contextid=" + std::to_string(*context), helpFile});
}

}  // namespace host
