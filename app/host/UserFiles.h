#pragma once
// Files and folders the program makes for the invoking user belong to that user, also when the
// program runs as root. Folders the user can write are entered without following a link in place of
// a file, so that a planted link never leads a write elsewhere.
#include <string>

namespace host {

// Gives a file or folder the program made to the invoking user (a link itself, never what it leads
// to). Nothing to do, and true, when the program runs as that user.
bool giveToInvokingUser(const std::string& path);

// Creates every missing folder of the path with the mode (less the umask) and gives each one it
// made to the invoking user. True when the path is a folder afterwards.
bool createUserFolders(const std::string& path, unsigned mode = 0777);

// Opens the file name in folder with the access flags (O_RDWR, O_WRONLY | O_APPEND, ...), creating
// it with mode 0600 for the invoking user when it is missing. Refused (-1): a link in place of the
// folder's last level or of the file, anything but a plain file, a file with other names (hard
// links), and a file of anyone but the user and the program. For the layer's own modules.
int openUserFile(const std::string& folder, const std::string& name, int accessFlags);

// Appends the text to the file, opened as openUserFile does; false when it cannot be written whole.
bool appendToUserFile(const std::string& folder, const std::string& name, const std::string& text);

}  // namespace host
