#pragma once
// The QzIOException a call throws, for tests that expect a failure.
#include <cstdint>
#include <functional>
#include <string>

namespace testsupport {

// 0 when the call returns normally.
uint32_t errorOf(const std::function<void()>& call);

// The code, line and source file of what the call raised.
struct Raised {
  unsigned long code = 0;  // 0: nothing was raised
  unsigned long line = 0;
  std::string file;
};
Raised raisedBy(const std::function<void()>& call);

}  // namespace testsupport
