#pragma once
// Starting programs for the invoking user: from an argument vector (never through a shell), as that
// user when the program runs as root for them, with what a desktop program needs of the environment
// (the display, its authority, the user's home and session). A program that cannot be found is not
// started.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Starts argv[0] (looked up in PATH unless it holds a '/') with the rest of argv as its arguments and
// does not wait for it. False when it could not be started.
bool startAsUser(const std::vector<std::string>& argv);

// Runs it to its end and answers its standard output; nothing when it cannot be started, fails or
// takes longer than the timeout (it is then killed).
std::optional<std::string> runAsUser(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

}  // namespace host
