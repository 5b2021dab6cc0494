#pragma once
// The tools that build a benchmark's card image; a benchmark cannot go on without them.
#include <cstdio>
#include <cstdlib>
#include <string>

inline void runOrExit(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}
