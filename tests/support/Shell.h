#pragma once
// Runs the real tools that build and check fixtures (mkfs.fat, mtools, sfdisk, The Sleuth Kit, ...).
// Free of the test framework, so that the programs that make fixtures outside the tests (the demo
// card) use it too.
#include <string>

namespace testsupport {

struct CommandResult {
  int status = -1;  // exit status; -1 when the command could not run
  std::string output;  // standard output
};

// Runs a shell command line; standard error goes to the caller's.
CommandResult runCommand(const std::string& commandLine);

// Runs a command and throws std::runtime_error naming it when it exits non-zero; answers its output.
std::string runChecked(const std::string& commandLine);

bool toolAvailable(const std::string& tool);

// Quotes a word for the shell.
std::string shellQuote(const std::string& word);

}  // namespace testsupport
