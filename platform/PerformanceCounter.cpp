/*
 * Counts nanoseconds on the monotonic clock, which setting the wall clock does not move, and
 * derives milliseconds from it: 1,500,000,000 ticks are 1500 ms.
 */
#include "PerformanceCounter.h"

#include <ctime>

namespace platform {

namespace {
constexpr uint64_t kNanosecondsPerSecond = 1000000000ULL;
constexpr uint64_t kNanosecondsPerMillisecond = 1000000ULL;
}

uint64_t performanceCounter() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * kNanosecondsPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t performanceFrequency() { return kNanosecondsPerSecond; }

uint64_t tickCount() { return performanceCounter() / kNanosecondsPerMillisecond; }

}  // namespace platform
