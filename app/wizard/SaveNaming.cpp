/*
 * Turns the shown name of a found file into the path it is saved under. PathFor first picks the
 * plain or a numbered path, then steps past paths already taken, and hands multi-picture files to
 * MpoPath, which has its own count and folders. The object keeps its counters between calls, so
 * one object has to serve a whole save.
 */
#include "app/wizard/SaveNaming.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "app/wizard/WizardPaths.h"
#include "platform/FileSystem.h"
#include "platform/PathSplit.h"

namespace {

constexpr size_t kMaxNameComponent = 255;  // bytes of one name on Linux
// Counts the dot: ".JPG" is kept, ".JPEG" is dropped.
constexpr size_t kMaxNumberedExtension = 4;
constexpr int kMposPerFolder = 3901;
constexpr int kFirstMpoFolder = 100;
constexpr int kFirstMpoName = 100;

bool EqualsNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

bool HasControlByte(const std::string& text) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and names in
  // UTF-8 would count as holding control bytes.
  return std::any_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7F; });
}

// A name that, written as it stands, would not name one entry of the folder.
bool LeavesFolder(const std::string& name) {
  return name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos || HasControlByte(name);
}

}  // namespace

SaveNaming::SaveNaming(std::string target, bool avchd) : m_strTarget(std::move(target)), m_bAvchd(avchd) {}

std::string SaveNaming::NumberedPath(const std::string& extension) {
  char name[32];
  // The counter moves on with each call, which is what lets the search for a free path in PathFor
  // advance.
  std::snprintf(name, sizeof name, "%08d", m_nCounter++);
  return m_strTarget + "/" + name + extension;
}

std::string SaveNaming::PathFor(const std::string& name) {
  platform::PathParts parts;
  platform::splitPath(name.c_str(), parts);
  const std::string base = parts.name;
  const std::string extension = HasControlByte(parts.ext) ? std::string() : std::string(parts.ext);
  const std::string shortExtension = extension.size() > kMaxNumberedExtension ? std::string() : extension;

  std::string path;
  if (base.empty() || LeavesFolder(name) || name.size() > kMaxNameComponent ||
      m_strTarget.size() + 1 + base.size() + extension.size() >= platform::kMaxPath) {
    path = NumberedPath(shortExtension);
  } else if ((m_bAvchd && EqualsNoCase(name, "PRIVATE")) || EqualsNoCase(name, "MPO")) {
    path = NumberedPath(extension);  // the names of the special folders
  } else {
    path = m_strTarget + "/" + base + extension;
  }
  while (FileExists(path)) path = NumberedPath(extension);
  if (!LiesInside(path, m_strTarget)) path = NumberedPath("");

  if (EqualsNoCase(extension, ".MPO")) return MpoPath();
  return path;
}

std::string SaveNaming::MpoPath() {
  // The count before this file decides: number 3900 gives folder 0 and TQV04000.MPO in MPO/100,
  // number 3901 gives folder 1 and TQV00100.MPO in MPO/101.
  const int folder = m_nMpoCount / kMposPerFolder;
  const int inFolder = m_nMpoCount % kMposPerFolder;
  // The folder's path is set only for its first file and kept in m_strMpoFolder for the others.
  if (inFolder == 0) {
    char number[16];
    std::snprintf(number, sizeof number, "%03d", folder + kFirstMpoFolder);
    m_strMpoFolder = m_strTarget + "/MPO/" + number;
    if (!FileExists(m_strMpoFolder)) CreateDirectoryPath(m_strMpoFolder);
  }
  ++m_nMpoCount;
  char file[32];
  std::snprintf(file, sizeof file, "TQV0%04d.MPO", inFolder + kFirstMpoName);
  return m_strMpoFolder + "/" + file;
}
