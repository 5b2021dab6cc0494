#pragma once
// The index the demo card's maker writes beside the card: one line per file it put on the card,
// with the file's fate, the SHA-256 digest of its bytes and its path on the card.
#include <string>
#include <vector>

namespace endtoend {

struct DemoCardFile {
  std::string fate;  // live, deleted, formatted-over
  std::string digest;
  std::string name;  // without its folder
};

// The files of the index at path (the card's path and ".index"); none when it cannot be read.
std::vector<DemoCardFile> readDemoCardIndex(const std::string& path);

// A deleted short name has lost its first character; a long name is whole.
bool isRecoveredName(const std::string& shown, const std::string& original);

}  // namespace endtoend
