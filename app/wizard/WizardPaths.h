#pragma once
// The small path operations the wizard shares: folders made for the invoking user, existence, the
// absolute form of a path, and whether a path stays inside a folder.
#include <string>

// Creates every missing level of the folder path, each given to the invoking user; false when the
// path is no folder afterwards.
bool CreateDirectoryPath(const std::string& path);

// Whether anything stands at the path (a link counts as itself, whether or not it leads anywhere).
bool FileExists(const std::string& path);

// The path made absolute from the working folder, with "." and ".." resolved by name and no
// separator at its end.
std::string QualifiedPath(const std::string& path);

// Whether the path names an entry below folder (at any depth) by name alone, without "..".
bool LiesInside(const std::string& path, const std::string& folder);
