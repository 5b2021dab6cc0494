/*
 * Hands command lines to a shell through popen and reads the output to its end before collecting
 * the exit status. The other callers build on runCommand: one turns a non-zero status into an
 * exception, one asks the shell whether it knows a tool.
 */
#include "tests/support/Shell.h"

#include <sys/wait.h>

#include <cstdio>
#include <stdexcept>

namespace testsupport {

CommandResult runCommand(const std::string& commandLine) {
  CommandResult result;
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (!pipe) return result;
  char chunk[4096];
  size_t got = 0;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) result.output.append(chunk, got);
  const int status = pclose(pipe);
  // A command ended by a signal has no exit code and gives -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string runChecked(const std::string& commandLine) {
  CommandResult result = runCommand(commandLine);
  if (result.status != 0)
    throw std::runtime_error("command failed (status " + std::to_string(result.status) + "): " + commandLine);
  return std::move(result.output);
}

bool toolAvailable(const std::string& tool) {
  return runCommand("command -v " + shellQuote(tool) + " >/dev/null 2>&1").status == 0;
}

std::string shellQuote(const std::string& word) {
  std::string quoted = "'";
  // A quote cannot stand inside single quotes, so it closes them, follows escaped and reopens
  // them: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace testsupport
