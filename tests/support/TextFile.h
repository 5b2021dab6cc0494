#pragma once
// The whole text of a file, for tests that check what the program wrote; empty when it cannot be read.
#include <string>

namespace testsupport {

std::string readTextFile(const std::string& path);

}  // namespace testsupport
