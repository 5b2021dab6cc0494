#pragma once
// Path joining, folder creation and renames as the Windows shell and file functions do them. A call
// that fails answers false with lastError() set.
#include <cstddef>
#include <string>

namespace platform {

inline constexpr size_t kMaxPath = 260;  // characters with the terminating NUL

// PathCombine: the folder, a separator where it has none, and a relative path whose separators may
// be written '\'; false when the result would not fit kMaxPath.
bool joinPath(const std::string& folder, const std::string& relative, std::string& joined);

// MakeSureDirectoryPathExists: creates every missing folder of the path.
bool makeDirectoryPath(const std::string& path);

// Removes the plain file that has the name, if any: a hard link to a file elsewhere is unlinked and its
// file left alone. A link, a folder or a device of that name is never removed: false with
// ERROR_ACCESS_DENIED.
bool removePlainFile(const std::string& path);

// MoveFile: renames a file, refusing to replace one that exists (ERROR_ALREADY_EXISTS).
bool renameNoReplace(const std::string& from, const std::string& to);
// The same between folders held open: each name relative to its folder's descriptor (AT_FDCWD for
// the current folder).
bool renameNoReplaceAt(int fromFolder, const std::string& from, int toFolder, const std::string& to);

}  // namespace platform
