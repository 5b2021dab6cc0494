/*
 * Holds the one process-wide handler for exceptions that escape window handlers, which writes to
 * standard error until another is set.
 */
#include "app/ui/HandlerGuard.h"

#include <cstdio>
#include <functional>

#include "app/ui/Application.h"

namespace ui {

namespace {

// An exception_ptr can be inspected only by throwing it again; what is not a std::exception has no
// text to print.
void WriteToStandardError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Halvomend: a window handler failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Halvomend: a window handler failed\n");
  }
}

std::function<void(std::exception_ptr)>& Handler() {
  static std::function<void(std::exception_ptr)> handler = WriteToStandardError;
  return handler;
}

}  // namespace

void SetUnhandledExceptionHandler(std::function<void(std::exception_ptr)> handler) {
  // An empty function restores the default, so Handler() can be called without a check.
  Handler() = handler ? std::move(handler) : WriteToStandardError;
}

namespace detail {

void ReportUnhandledException(std::exception_ptr error) noexcept {
  try {
    Handler()(error);
  } catch (...) {
    // The handler of last resort failed itself; there is nobody left to tell.
  }
}

}  // namespace detail

}  // namespace ui
