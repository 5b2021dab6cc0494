#pragma once
// The tools that build and check fixtures, run from a test: a failing one fails the test.
#include <string>

#include "tests/support/Shell.h"

namespace testsupport {

// Runs a command and fails the current test when it exits non-zero; answers its output.
std::string runOrFail(const std::string& commandLine);

}  // namespace testsupport

// Skips the current test when a tool it needs is missing.
#define REQUIRE_TOOL(tool) \
  if (!::testsupport::toolAvailable(tool)) GTEST_SKIP() << "skipped: " << (tool) << " is not installed"
