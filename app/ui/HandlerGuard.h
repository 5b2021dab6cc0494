#pragma once
// The last guard around every call from the toolkit's event dispatch into a dialog's handler: what
// escapes the handler goes to the unhandled-exception handler (Application.h), never further.
#include <exception>
#include <utility>

namespace ui::detail {

void ReportUnhandledException(std::exception_ptr error) noexcept;

template <class Handler>
void Guard(Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
  } catch (...) {
    ReportUnhandledException(std::current_exception());
  }
}

}  // namespace ui::detail
