/*
 * Works on paths mostly by name, with lexical normalisation instead of following links; only
 * creating folders and testing existence reach the disk.
 */
#include "app/wizard/WizardPaths.h"

#include <sys/stat.h>

#include <filesystem>

#include "app/host/UserFiles.h"

namespace fs = std::filesystem;

bool CreateDirectoryPath(const std::string& path) { return !path.empty() && host::createUserFolders(path); }

bool FileExists(const std::string& path) {
  struct stat st{};
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

namespace {

// The size test keeps a lone "/" intact, so the root never becomes an empty string.
std::string WithoutTrailingSeparator(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

std::string QualifiedPath(const std::string& path) {
  std::error_code error;
  return WithoutTrailingSeparator(fs::absolute(path, error).lexically_normal().string());
}

bool LiesInside(const std::string& path, const std::string& folder) {
  const fs::path base = WithoutTrailingSeparator(fs::path(folder).lexically_normal().string());
  // Compared by component: "/a/bc" against "/a/b" gives "../bc" and is refused, though the text
  // begins alike.
  const fs::path relative = fs::path(path).lexically_normal().lexically_relative(base);
  if (relative.empty() || relative == ".") return false;
  for (const fs::path& part : relative)
    if (part == ".." || part == ".") return false;
  return true;
}
