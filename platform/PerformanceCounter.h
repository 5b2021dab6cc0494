#pragma once
// A monotonic high-resolution counter and its frequency in ticks per second, and the millisecond
// tick count (GetTickCount64).
#include <cstdint>

namespace platform {

uint64_t performanceCounter();
uint64_t performanceFrequency();

// Milliseconds of the same monotonic clock; it never wraps.
uint64_t tickCount();

}  // namespace platform
