/*
 * Runs a command for a test; EXPECT_EQ records a failure without stopping, so the output is
 * returned either way.
 */
#include "tests/support/Command.h"

#include <gtest/gtest.h>

namespace testsupport {

std::string runOrFail(const std::string& commandLine) {
  const CommandResult result = runCommand(commandLine);
  EXPECT_EQ(result.status, 0) << "command failed: " << commandLine;
  return result.output;
}

}  // namespace testsupport
