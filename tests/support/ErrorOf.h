#pragma once
// The code of the QzIOException a call throws, for tests that expect a failure.
#include <cstdint>
#include <functional>

namespace testsupport {

// 0 when the call returns normally.
uint32_t errorOf(const std::function<void()>& call);

}  // namespace testsupport
