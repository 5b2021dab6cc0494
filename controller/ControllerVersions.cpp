// The versions of the libraries and the loaded plug-ins, for the About box and the error log.
#include <new>

#include "common/BoundedText.h"
#include "controller/ControllerErrors.h"
#include "controller/FileFormatRescue.h"
#include "controller/TandrelController.h"
#include "platform/ErrorCodes.h"
#include "platform/FileVersion.h"

namespace {

constexpr const char* kLibraries[] = {"PelkCommon.DLL", "PelkController.DLL", "PelkFATRescue.DLL", "PelkAvchd.DLL"};

}  // namespace

DLLVersionInfo TandrelController::getDLLVersion(const std::string& file) const {
  try {
    const platform::FileVersionInfo found = platform::fileVersionInfo(file);
    DLLVersionInfo info;
    copyBoundedText(info.name, sizeof info.name, found.name.c_str());
    copyBoundedText(info.version, sizeof info.version, found.version.c_str());
    return info;
  } catch (const std::bad_alloc&) {
    throwControllerError(ERROR_NOT_ENOUGH_MEMORY, 1183);
  }
}

// While the carving runs its plug-in list is not asked.
std::vector<DLLVersionInfo>* TandrelController::getDLLVersionList() {
  m_dllVersions.clear();
  for (const char* library : kLibraries) m_dllVersions.push_back(getDLLVersion(library));
  if (isFileFormatRunning() == 1) return &m_dllVersions;
  if (!m_fileFormatRescue) throwControllerError(ERROR_NOT_ENOUGH_MEMORY, 1212);
  for (size_t i = 0; i < m_fileFormatRescue->getNumberOfPlugins(); ++i)
    m_dllVersions.push_back(getDLLVersion(m_fileFormatRescue->getPlugin(i).path));
  return &m_dllVersions;
}
