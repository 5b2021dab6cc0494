#include "fatrescue/RestoreFileName.h"

#include <strings.h>

#include <cstdio>

#include "fatrescue/ArchiveFileInfo.h"
#include "platform/PathSplit.h"
#include "platform/SafePath.h"

namespace {

// A name without a base (".DAT", a carved "." plus extension) gets one of its own.
constexpr const char* kNamelessBase = "PELKWORK";
constexpr const char* kNamelessExtension = ".BIN";

std::string withoutTrailingBlanks(const char* text) {
  std::string trimmed = text;
  trimmed.erase(trimmed.find_last_not_of(' ') + 1);
  return trimmed;
}

bool isWorkArchiveName(const std::string& name) {
  for (const char* format : {kFATArchiveNameFormat, kFileArchiveNameFormat, kAvchdArchiveNameFormat}) {
    char archive[ARCHIVE_FILE_INFO::kArchiveNameCapacity];
    std::snprintf(archive, sizeof archive, format, 1);
    if (strcasecmp(name.c_str(), archive) == 0) return true;
  }
  return false;
}

}  // namespace

std::string makeRestoreFileName(const char* name) {
  platform::PathParts parts;
  platform::splitPath(name, parts);
  const std::string base = withoutTrailingBlanks(parts.name);
  const std::string extension = withoutTrailingBlanks(parts.ext);
  std::string restored;
  if (isWorkArchiveName(base + extension))
    restored = "~" + base + extension;
  else if (!base.empty())
    restored = base + extension;
  else
    restored = kNamelessBase + (extension.empty() ? std::string(kNamelessExtension) : extension);
  // "." and ".." are no names of a file.
  return platform::folderSafeName(restored);
}
