#pragma once
// The running Windows version as one small number.
#include <cstdint>

enum E_OS_VERSION : int {
  E_OS_UNKNOWN = 0,
  E_OS_WIN98 = 1,
  E_OS_WIN98SE = 2,
  E_OS_WINME = 3,
  E_OS_WIN2000 = 4,
  E_OS_WINXP = 5,
  E_OS_WINVISTA = 6,
  E_OS_WIN7 = 7,
  E_OS_WIN8 = 8,
};

// The classification of a major.minor version; servicePack may be null.
E_OS_VERSION classifyOsVersion(uint32_t major, uint32_t minor, const char* servicePack);

class QzSystemVersionInfo {
 public:
  QzSystemVersionInfo();
  ~QzSystemVersionInfo();

  E_OS_VERSION getVersion() const { return m_version; }

 private:
  E_OS_VERSION m_version;
};
