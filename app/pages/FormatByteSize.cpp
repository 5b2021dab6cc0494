/*
 * Writes a size in the largest of GB, MB and KB that it reaches, with three decimals, or in whole
 * bytes below 1024.
 */
#include "app/pages/FormatByteSize.h"

#include <cstdio>

std::string FormatByteSize(uint64_t bytes) {
  constexpr uint64_t kKiB = 1024;
  constexpr uint64_t kMiB = kKiB * 1024;
  constexpr uint64_t kGiB = kMiB * 1024;
  char text[64];
  const double value = static_cast<double>(bytes);
  if (bytes >= kGiB) {
    std::snprintf(text, sizeof text, "%0.3lf GB", value / static_cast<double>(kGiB));
  } else if (bytes >= kMiB) {
    // The unit is chosen before rounding, so 1073741823 bytes, one short of a GB, gives "1024.000
    // MB".
    std::snprintf(text, sizeof text, "%0.3lf MB", value / static_cast<double>(kMiB));
  } else if (bytes == 0) {
    return "0KB";
  } else if (bytes >= kKiB) {
    std::snprintf(text, sizeof text, "%0.3lf KB", value / static_cast<double>(kKiB));
  } else {
    std::snprintf(text, sizeof text, "%3.0f Byte", value);
  }
  return text;
}
