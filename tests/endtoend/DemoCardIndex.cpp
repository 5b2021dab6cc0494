/*
 * Parses the card's index line by line and compares recovered names with the listed ones.
 */
#include "tests/endtoend/DemoCardIndex.h"

#include <fstream>
#include <sstream>

namespace endtoend {

std::vector<DemoCardFile> readDemoCardIndex(const std::string& path) {
  std::vector<DemoCardFile> files;
  std::ifstream index(path);
  for (std::string line; std::getline(index, line);) {
    std::istringstream fields(line);
    DemoCardFile file;
    std::string cardPath;
    // std::ws drops the separator, so getline below takes a path with spaces whole.
    fields >> file.fate >> file.digest >> std::ws;
    std::getline(fields, cardPath);
    // Without a slash, npos + 1 wraps to 0 and keeps everything.
    file.name = cardPath.substr(cardPath.rfind('/') + 1);
    files.push_back(file);
  }
  return files;
}

bool isRecoveredName(const std::string& shown, const std::string& original) {
  // Two empty names match first, so substr(1) never throws.
  return shown == original || (shown.size() == original.size() && shown.substr(1) == original.substr(1));
}

}  // namespace endtoend
