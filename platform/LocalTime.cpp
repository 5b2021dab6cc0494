#include "LocalTime.h"

namespace platform {

int standardTimeBiasMinutes() {
  tzset();
  return static_cast<int>(timezone / 60);  // seconds west of UTC
}

std::tm localTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace platform
