#pragma once
// Runs a call that may hang, such as an open that waits on a FIFO, so that the test ends whatever the
// call does: when it has not returned within the limit, the test fails and `release` is run to free
// it. The time it took is measured, not asserted, so that a loaded machine cannot make it flaky.
#include <chrono>
#include <functional>
#include <string>

namespace testsupport {

// The seconds the call took.
double secondsUnderWatchdog(std::chrono::seconds limit, const std::function<void()>& call,
                            const std::function<void()>& release);

// The release of a call stuck in the open of a FIFO: a writer frees the open waiting now, and a plain
// file put in the FIFO's place keeps the opens after it from waiting.
void releaseFifo(const std::string& path);

}  // namespace testsupport
