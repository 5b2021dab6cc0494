#pragma once
// The operating-system version in the terms the program checks (major.minor, service-pack text and
// platform), and the name shown wherever a version is displayed.
#include <cstdint>
#include <string>

namespace platform {

inline constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;

struct OsVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  std::string servicePack;
  uint32_t platformId = 0;
};

// False when the version cannot be asked.
bool queryOsVersion(OsVersion& version);

// The running system's own name and release, e.g. "Linux 6.1.0-18-amd64".
std::string osDisplayName();

}  // namespace platform
