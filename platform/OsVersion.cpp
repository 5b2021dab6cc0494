#include "OsVersion.h"

#include <sys/utsname.h>

namespace platform {

// Linux has no Windows version: it answers the newest version the program accepts.
bool queryOsVersion(OsVersion& version) {
  version.major = 6;
  version.minor = 2;
  version.servicePack.clear();
  return true;
}

std::string osDisplayName() {
  utsname name{};
  if (uname(&name) != 0) return "Linux";
  return std::string(name.sysname) + " " + name.release;
}

}  // namespace platform
