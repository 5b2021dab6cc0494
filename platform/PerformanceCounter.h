#pragma once
// A monotonic high-resolution counter and its frequency in ticks per second.
#include <cstdint>

namespace platform {

uint64_t performanceCounter();
uint64_t performanceFrequency();

}  // namespace platform
