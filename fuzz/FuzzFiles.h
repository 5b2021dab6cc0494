#pragma once
// Files a fuzz target writes or reads: in a private work folder of this process's own, so that a long
// run and a short one side by side never share a file; the folder goes when the process ends.
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "platform/FileHandle.h"
#include "platform/WorkFolder.h"

inline const std::string& fuzzScratchFolder() {
  struct Folder {
    std::string path = platform::privateWorkFolder("halvomend-fuzz-" + std::to_string(std::random_device{}()));
    ~Folder() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return folder.path;
}

inline std::string fuzzScratchPath(const std::string& name) { return fuzzScratchFolder() + name; }

// Replaces the file's bytes with the input's.
inline void writeFuzzFile(const std::string& path, const uint8_t* data, size_t size) {
  const auto file = platform::FileHandle::createAlways(path);
  uint32_t written = 0;
  if (file && size > 0) file->writeAt(0, data, static_cast<uint32_t>(size), written);
}
