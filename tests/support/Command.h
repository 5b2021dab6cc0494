#pragma once
// Runs the real tools that build and check fixtures (mkfs.fat, mtools, sfdisk, The Sleuth Kit, ...).
#include <string>

namespace testsupport {

struct CommandResult {
  int status = -1;  // exit status; -1 when the command could not run
  std::string output;  // standard output
};

// Runs a shell command line; standard error goes to the test's log.
CommandResult runCommand(const std::string& commandLine);

// Runs a command and fails the current test when it exits non-zero; answers its output.
std::string runOrFail(const std::string& commandLine);

bool toolAvailable(const std::string& tool);

// Quotes a word for the shell.
std::string shellQuote(const std::string& word);

}  // namespace testsupport

// Skips the current test when a tool it needs is missing.
#define REQUIRE_TOOL(tool) \
  if (!::testsupport::toolAvailable(tool)) GTEST_SKIP() << "skipped: " << (tool) << " is not installed"
