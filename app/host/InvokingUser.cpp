#include "app/host/InvokingUser.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <optional>
#include <vector>

namespace host {

namespace {

// A decimal id as sudo and pkexec write it; nothing for anything else.
std::optional<uint32_t> idFromVariable(const char* variable) {
  const char* text = std::getenv(variable);
  if (!text || !*text) return std::nullopt;
  const char* end = text + std::char_traits<char>::length(text);
  uint32_t id = 0;
  const auto [stop, error] = std::from_chars(text, end, id);
  if (error != std::errc() || stop != end || id == static_cast<uint32_t>(-1)) return std::nullopt;
  return id;
}

uint32_t invokingUid() {
  if (geteuid() != 0) return getuid();
  if (const auto uid = idFromVariable("SUDO_UID")) return *uid;
  if (const auto uid = idFromVariable("PKEXEC_UID")) return *uid;
  return 0;
}

bool isUsersFolder(const std::string& path, uint32_t uid) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
}

bool isFolder(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A home the program may keep the user's folders in.
bool hasHome(const InvokingUser& user) { return !user.home.empty() && user.home != "/" && isFolder(user.home); }

std::string withoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The folder an XDG variable names, when it is a folder of the user's or lies in their home: the
// program, which may be root, never makes folders for the user outside it.
std::optional<std::string> xdgFolder(const char* variable, const InvokingUser& user) {
  const char* value = std::getenv(variable);
  if (!value || value[0] != '/') return std::nullopt;
  const std::string path = withoutTrailingSeparators(value);
  if (isUsersFolder(path, user.uid)) return path;
  if (!hasHome(user) || (path + "/").find("/../") != std::string::npos) return std::nullopt;
  return path.starts_with(withoutTrailingSeparators(user.home) + "/") ? std::optional(path) : std::nullopt;
}

// The XDG folder, else the one in the home; nothing when the user has no home to keep it in.
std::string baseFolder(const char* variable, const char* inHome) {
  const InvokingUser user = invokingUser();
  if (auto folder = xdgFolder(variable, user)) return *folder;
  return hasHome(user) ? withoutTrailingSeparators(user.home) + inHome : std::string();
}

}  // namespace

InvokingUser invokingUser() {
  InvokingUser user;
  user.uid = invokingUid();
  user.gid = getegid();
  if (geteuid() == 0 && user.uid != 0)
    if (const auto gid = idFromVariable("SUDO_GID")) user.gid = *gid;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(user.uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
    user.gid = found->pw_gid;
    user.name = found->pw_name;
    user.home = found->pw_dir;
  }
  return user;
}

bool runsForAnotherUser() { return geteuid() == 0 && invokingUid() != 0; }

std::string userConfigFolder() { return baseFolder("XDG_CONFIG_HOME", "/.config"); }

std::string userStateFolder() { return baseFolder("XDG_STATE_HOME", "/.local/state"); }

std::string userRuntimeFolder() {
  const uint32_t uid = invokingUser().uid;
  if (const char* value = std::getenv("XDG_RUNTIME_DIR"); value && value[0] == '/' && isUsersFolder(value, uid))
    return withoutTrailingSeparators(value);
  const std::string standard = "/run/user/" + std::to_string(uid);
  return isUsersFolder(standard, uid) ? standard : std::string();
}

}  // namespace host
