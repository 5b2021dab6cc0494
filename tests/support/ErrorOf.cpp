/*
 * Runs a callable and turns a QzIOException into plain values; exceptions of other types pass
 * through to the caller, and a normal return gives zeros.
 */
#include "tests/support/ErrorOf.h"

#include "common/QzException.h"

namespace testsupport {

uint32_t errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const QzIOException& error) {
    return static_cast<uint32_t>(error.getErrorCode());
  }
  return 0;
}

Raised raisedBy(const std::function<void()>& call) {
  try {
    call();
  } catch (const QzIOException& error) {
    return {error.getErrorCode(), error.getErrorLineNo(), error.getErrorFileName()};
  }
  return {};
}

}  // namespace testsupport
