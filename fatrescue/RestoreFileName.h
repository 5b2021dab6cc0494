#pragma once
// The name under which a found file is restored into the work folder: the base name and extension
// of its name from the card and nothing else, so that no name leads out of the folder or onto one
// of the work archives there.
#include <string>

std::string makeRestoreFileName(const char* name);
