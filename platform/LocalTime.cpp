/*
 * Wraps the C library's time zone and local time calls.
 */
#include "LocalTime.h"

namespace platform {

int standardTimeBiasMinutes() {
  // tzset fills timezone; one hour east of UTC, -3600 gives -60.
  tzset();
  return static_cast<int>(timezone / 60);  // seconds west of UTC
}

std::tm localTimeNow() { return localTime(std::time(nullptr)); }

std::tm localTime(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  return local;
}

}  // namespace platform
