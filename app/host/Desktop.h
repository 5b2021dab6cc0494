#pragma once
// What the user's desktop offers the program: their pictures folder, a file manager and the help
// viewer, each asked through the desktop's own programs, run as the user and never waited for.
#include <optional>
#include <string>

namespace host {

// The folder xdg-user-dir names for PICTURES when it exists, else the user's home when that exists;
// no '/' at its end. Empty when neither exists.
std::string userPicturesFolder();

// Opens the folder in the user's file manager (xdg-open). False when that cannot be started.
bool openFolderInFileManager(const std::string& folder);

// Shows the compiled help file in xchm, at its default topic or at the topic of a context number.
// False when the viewer cannot be started.
bool openHelpViewer(const std::string& helpFile, std::optional<unsigned> context = std::nullopt);

}  // namespace host
