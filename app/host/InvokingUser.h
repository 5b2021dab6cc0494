#pragma once
// Who the program works for. It may run as root to read a card's block device; its settings, log,
// default folders and saved files are then those of the user who started it through sudo or pkexec,
// never root's.
#include <cstdint>
#include <string>

namespace host {

struct InvokingUser {
  uint32_t uid = 0;
  uint32_t gid = 0;
  std::string name;  // empty when the password database does not know the user
  std::string home;  // from the password database; empty when unknown
};

// When the process runs as root: the user SUDO_UID or PKEXEC_UID names (root when neither does);
// otherwise the process's own user.
InvokingUser invokingUser();

// Whether the process runs as root on behalf of another user: what it makes for the user must then
// be given to them, and what it starts for them must run as them.
bool runsForAnotherUser();

// The user's base folders, without a trailing '/'. A folder the XDG variable names counts when it is
// a folder of the user's or lies in their home (it is made when it is used); otherwise the one in the
// home. Empty when the user has no home: the program never makes folders for the user outside it.
std::string userConfigFolder();  // $XDG_CONFIG_HOME, else ~/.config
std::string userStateFolder();   // $XDG_STATE_HOME, else ~/.local/state
// $XDG_RUNTIME_DIR, else /run/user/<uid>, when it is a folder of the user's; empty when there is none.
std::string userRuntimeFolder();

}  // namespace host
