#pragma once
// Building paths from a folder and a name without ever cutting one short or letting a name from
// the card lead out of its folder.
#include <cstddef>
#include <string>

namespace platform {

// Writes folder followed by name into dest (capacity bytes with the NUL, 260 for the paths the
// engines keep). A path that does not fit is not cut: false, with lastError() 206.
bool combinePath(char* dest, size_t capacity, const char* folder, const char* name);

// A name from the card as a file name that stays in its folder: the separators / and \ become
// '_', and a name that is empty, "." or ".." becomes underscores.
std::string folderSafeName(const std::string& name);

}  // namespace platform
