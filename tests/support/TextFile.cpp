/*
 * Copies the file's stream buffer into a string in one go.
 */
#include "tests/support/TextFile.h"

#include <fstream>
#include <sstream>

namespace testsupport {

std::string readTextFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace testsupport
