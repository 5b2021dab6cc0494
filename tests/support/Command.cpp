#include "tests/support/Command.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

namespace testsupport {

CommandResult runCommand(const std::string& commandLine) {
  CommandResult result;
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (!pipe) return result;
  char chunk[4096];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, got);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string runOrFail(const std::string& commandLine) {
  const CommandResult result = runCommand(commandLine);
  EXPECT_EQ(result.status, 0) << "command failed: " << commandLine;
  return result.output;
}

bool toolAvailable(const std::string& tool) {
  return runCommand("command -v " + shellQuote(tool) + " >/dev/null 2>&1").status == 0;
}

std::string shellQuote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace testsupport
