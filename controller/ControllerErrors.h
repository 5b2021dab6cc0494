#pragma once
// The controller's code is split over several files, but its failures all name the controller's
// source file, with the line the error record shows for each.
#include <cstdint>

#include "common/QzException.h"

inline constexpr const char* kControllerSourceFile = "TandrelController.cpp";

[[noreturn]] inline void throwControllerError(unsigned long code, unsigned long line) {
  throw QzIOException(code, kControllerSourceFile, line);
}
