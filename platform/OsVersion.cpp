#include "OsVersion.h"

#include <sys/utsname.h>

namespace platform {

// Linux has no Windows version: it answers the newest version the program accepts, on the platform
// of the systems the program was made for.
bool queryOsVersion(OsVersion& version) {
  version.major = 6;
  version.minor = 2;
  version.servicePack.clear();
  version.platformId = VER_PLATFORM_WIN32_NT;
  return true;
}

std::string osDisplayName() {
  utsname name{};
  if (uname(&name) != 0) return "Linux";
  return std::string(name.sysname) + " " + name.release;
}

}  // namespace platform
