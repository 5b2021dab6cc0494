#include "PartFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "ErrorCodes.h"
#include "FileSystem.h"
#include "LastError.h"

namespace platform {

namespace {

// Room for the dot, the random tag and ".part" within a file name of 255 bytes.
constexpr size_t kKeptNameBytes = 200;

// A hidden name in the same folder that nobody can guess ahead: ".NAME.0123456789abcdef.part".
std::string partPathFor(const std::string& finalPath) {
  const size_t slash = finalPath.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::string name = finalPath.substr(nameStart, kKeptNameBytes);
  std::random_device random;
  char tag[20];
  std::snprintf(tag, sizeof tag, "%08x%08x", random(), random());
  return finalPath.substr(0, nameStart) + "." + name + "." + tag + ".part";
}

}  // namespace

std::unique_ptr<PartFile> PartFile::beside(const std::string& finalPath) {
  struct stat st{};
  if (lstat(finalPath.c_str(), &st) == 0) {
    setLastError(ERROR_FILE_EXISTS);
    return nullptr;
  }
  return std::unique_ptr<PartFile>(new PartFile(finalPath, partPathFor(finalPath)));
}

PartFile::~PartFile() {
  if (!m_moved) unlink(m_partPath.c_str());
}

bool PartFile::moveIntoPlace() {
  if (!renameNoReplace(m_partPath, m_finalPath)) return false;
  m_moved = true;
  return true;
}

}  // namespace platform
