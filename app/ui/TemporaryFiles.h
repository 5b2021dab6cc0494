#pragma once
// Temporary files in a work folder, made so that nothing already there, someone else's file or a
// planted link, is ever taken for ours: each is created by an exclusive open (mode 0600).
#include <cstdint>
#include <string>

namespace ui {

// A new empty file "<prefix>" and six characters of a unique name in folder (which ends in '/');
// its path, or "" with the Windows error code in error.
std::string CreateUniqueFile(const std::string& folder, const std::string& prefix, uint32_t& error);

// The file of that path created anew and empty, after what was there under that name (a file of an
// earlier run, or a link, never what it points to) has been removed; false with the Windows error
// code in error.
bool CreateFileAnew(const std::string& path, uint32_t& error);

}  // namespace ui
