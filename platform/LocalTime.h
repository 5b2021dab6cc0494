#pragma once
// The time-zone information and local time of the system, from the C library.
#include <ctime>

namespace platform {

// The bias of local standard time in minutes, UTC minus local time, daylight saving not applied.
int standardTimeBiasMinutes();

// The current local time.
std::tm localTimeNow();

// A moment as local time.
std::tm localTime(std::time_t moment);

}  // namespace platform
