#pragma once
// The temporary folder (in place of GetTempPath) and a private work folder in it. The temporary
// folder is shared with every user, and the program runs as root: a folder found there is used only
// when it is a real directory (no link), owned by us, that no one else may enter (mode 0700).
#include <string>

namespace platform {

// $TMPDIR when it names an absolute path, else /tmp; ends in '/'.
std::string temporaryFolder();

// The folder of that name in the temporary folder, created with mode 0700 when missing; its path
// ends in '/'. Empty, with lastError() set, when it cannot be created or fails the checks.
std::string privateWorkFolder(const std::string& name);

}  // namespace platform
