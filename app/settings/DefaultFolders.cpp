/*
 * Host and platform folders are passed on only when they are non-empty and shorter than kMaxPath.
 * Otherwise GetMyDocumentsPath tries the next candidate, and the last resort is an empty string,
 * not an error.
 */
#include "app/settings/DefaultFolders.h"

#include "app/host/Desktop.h"
#include "app/host/InvokingUser.h"
#include "platform/FileSystem.h"
#include "platform/WorkFolder.h"

namespace {

bool fitsPath(const std::string& path) { return !path.empty() && path.size() < platform::kMaxPath; }

}  // namespace

std::string GetMyDocumentsPath() {
  if (std::string pictures = host::userPicturesFolder(); fitsPath(pictures)) return pictures;
  std::string home = host::invokingUser().home;
  return fitsPath(home) ? home : std::string();
}

std::string GetTempFolderPath() {
  std::string folder = platform::temporaryFolder();
  return fitsPath(folder) ? folder : std::string();
}
