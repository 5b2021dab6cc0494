#pragma once
// Files a fuzz target writes or reads: in a private work folder of this process's own, so that a long
// run and a short one side by side never share a file.
#include <cstdint>
#include <random>
#include <string>

#include "platform/FileHandle.h"
#include "platform/WorkFolder.h"

inline const std::string& fuzzScratchFolder() {
  static const std::string folder = platform::privateWorkFolder("halvomend-fuzz-" + std::to_string(std::random_device{}()));
  return folder;
}

inline std::string fuzzScratchPath(const std::string& name) { return fuzzScratchFolder() + name; }

// Replaces the file's bytes with the input's.
inline void writeFuzzFile(const std::string& path, const uint8_t* data, size_t size) {
  const auto file = platform::FileHandle::createAlways(path);
  uint32_t written = 0;
  if (file && size > 0) file->writeAt(0, data, static_cast<uint32_t>(size), written);
}
