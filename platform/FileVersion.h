#pragma once
// The version of the program's own files, in place of their version resource. The build writes the
// version text into a section of each library, plug-in and program file (FileVersionSection.cpp.in);
// the layer reads it from the file, without loading the file.
#include <string>

// The section that holds a file's version text.
#define HALVOMEND_FILE_VERSION_SECTION ".halvomend.version"

namespace platform {

struct FileVersionInfo {
  std::string name;     // the file's name
  std::string version;  // "-" when the file carries no version text, empty when it cannot be read
};

// A path with a folder is read as it stands. A bare library name as the program knows it
// ("PelkCommon.DLL") is the library of that name the program runs with, found where the dynamic
// linker found it.
FileVersionInfo fileVersionInfo(const std::string& file);

// The running program's own file.
FileVersionInfo programVersionInfo();

}  // namespace platform
