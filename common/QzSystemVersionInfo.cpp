/*
 * Asks the platform for its version once, at construction, and maps the numbers to the enum.
 */
#include "common/QzSystemVersionInfo.h"

#include "platform/OsVersion.h"

E_OS_VERSION classifyOsVersion(uint32_t major, uint32_t minor, const char* servicePack) {
  if (major == 4 && minor == 10) {
    // Testing the first character keeps the second within the string; " A " gives E_OS_WIN98SE,
    // "A" gives E_OS_WIN98.
    const bool secondEdition = servicePack && servicePack[0] != '\0' && servicePack[1] == 'A';
    return secondEdition ? E_OS_WIN98SE : E_OS_WIN98;
  }
  if (major == 4 && minor == 90) return E_OS_WINME;
  if (major == 5 && minor == 0) return E_OS_WIN2000;
  if (major == 5 && minor == 1) return E_OS_WINXP;
  if (major == 6 && minor == 0) return E_OS_WINVISTA;
  if (major == 6 && minor == 1) return E_OS_WIN7;
  if (major == 6 && minor == 2) return E_OS_WIN8;
  // Unlisted pairs such as 6.3 or 10.0 end here.
  return E_OS_UNKNOWN;
}

// A failed query leaves E_OS_UNKNOWN in place.
QzSystemVersionInfo::QzSystemVersionInfo() : m_version(E_OS_UNKNOWN) {
  platform::OsVersion version;
  if (platform::queryOsVersion(version))
    m_version = classifyOsVersion(version.major, version.minor, version.servicePack.c_str());
}

QzSystemVersionInfo::~QzSystemVersionInfo() = default;
