/*
 * Runs the program from start to end inside InitInstance: a chain of checks, in which the first
 * failure ends the run, then the attention dialog and the wizard. The order matters, since the
 * resource library supplies the texts of the later messages. The questions put to the system go
 * through small overridable methods, so the chain itself does not depend on how they are answered.
 */
#include "app/wizard/VeskaroApp.h"

#include "app/base/ResourceText.h"
#include "app/host/PathFileSystem.h"
#include "app/host/Rights.h"
#include "app/settings/DefaultFolders.h"
#include "app/settings/Registry.h"
#include "app/ui/MessageBox.h"
#include "app/wizard/MessageOpening.h"
#include "app/wizard/VeskaroDlg.h"
#include "common/QzSystemVersionInfo.h"
#include "controller/TandrelController.h"
#include "platform/ErrorCodes.h"
#include "platform/ErrorText.h"

namespace {

constexpr char kStartupCaption[] = "Halvorane";
constexpr char kResourceLibrary[] = "HalvomendRsrc.dll";
constexpr char kInstanceLockName[] = "VESKARO";
constexpr char kAttentionValue[] = "Attention Dialog";
constexpr unsigned kSecondInstanceString = 10200;
constexpr unsigned kUnsupportedSystemString = 10232;
constexpr unsigned kTempSpaceString = 10226;
constexpr size_t kTextBuffer = 512;
constexpr size_t kRefusalBuffer = 260;
// The texts that tell that the program needs elevation, shown together when the system has both.
constexpr uint32_t kElevationRequired = 0x1378;
constexpr uint32_t kElevationRequiredDetail = 0x80071373;

void ShowStartupBox(const std::string& text, unsigned style) { ui::MessageBox(nullptr, text, kStartupCaption, style); }

std::string Cut(std::string text, size_t buffer) {
  // One byte is left for a terminator, so a buffer of 512 keeps at most 511 bytes of text.
  if (text.size() >= buffer) text.resize(buffer - 1);
  return text;
}

std::string NotAdministratorText() {
  std::string first, second;
  // The two texts belong together; if either is missing, the text for denied access stands in for
  // both. That one may be empty when the system has none.
  if (GetSystemErrorText(kElevationRequired, first) && GetSystemErrorText(kElevationRequiredDetail, second))
    return Cut(first + "\n" + second, kRefusalBuffer);
  std::string denied;
  GetSystemErrorText(ERROR_ACCESS_DENIED, denied);
  return denied;
}

}  // namespace

void ShowStartupErrorMessage(unsigned id) {
  std::string text;
  if (LoadResourceString(id, text)) ShowStartupBox(text, ui::MB_ICONERROR);
}

bool GetSystemErrorText(uint32_t id, std::string& out) {
  std::optional<std::string> text = platform::systemErrorText(id);
  if (!text) return false;
  out = std::move(*text);
  return true;
}

bool CVeskaroApp::InitInstance() {
  m_hResDll = LoadResourceLibrary();
  if (!m_hResDll) {
    // Written out here because the library that holds the other texts is the very thing that
    // failed to load.
    ShowStartupBox("Error : Load ResourceDll", ui::MB_ICONWARNING);
    return false;
  }
  std::string secondInstance;
  LoadResourceString(kSecondInstanceString, secondInstance);
  // The lock is a member, so it stays held through the attention dialog and the wizard.
  if (!m_hMutex.acquire(kInstanceLockName)) {
    ShowStartupBox(Cut(secondInstance, kTextBuffer), ui::MB_ICONWARNING);
    return false;
  }
  const int version = GetSystemVersion();
  // Both ends of the range are accepted.
  if (version < E_OS_WINXP || version > E_OS_WIN8) {
    ShowStartupErrorMessage(kUnsupportedSystemString);
    return false;
  }
  if (!IsUserAnAdmin()) {
    ShowStartupBox(NotAdministratorText(), ui::MB_ICONWARNING);
    return false;
  }
  if (!CheckSystemDriveSpace()) return false;
  ShowAttentionDialog();
  RunMainDialog();
  return false;
}

bool CVeskaroApp::CheckSystemDriveSpace() {
  uint64_t free = 0;
  // When the free space cannot be read, the program ends without a message; the box is only for
  // space known to be too small.
  if (!GetTempFolderFreeSpace(free)) return false;
  if (free >= kTempSpaceNeeded) return true;
  ShowStartupErrorMessage(kTempSpaceString);
  return false;
}

void CVeskaroApp::ShowAttentionDialog() {
  uint32_t value = 0;
  ReadRegistryDword(kSettingsKey, kAttentionValue, &value);
  // Zero, which is also the starting value, means the dialog is shown; any other value suppresses
  // it.
  if (value != 0) return;
  CMessageOpening attention;
  attention.DoModal();
  // Written only when the box was ticked, so later starts find a value other than zero and skip
  // the dialog.
  if (attention.m_bDontShow) WriteRegistryDword(kSettingsKey, kAttentionValue, 1);
}

const ui::ResourceModule* CVeskaroApp::LoadResourceLibrary() { return ui::LoadResourceModule(kResourceLibrary); }

int CVeskaroApp::GetSystemVersion() { return QzSystemVersionInfo().getVersion(); }

bool CVeskaroApp::IsUserAnAdmin() { return host::mayOpenCardDevices(); }

bool CVeskaroApp::GetTempFolderFreeSpace(uint64_t& bytes) {
  return host::freeSpaceAvailable(GetTempFolderPath(), bytes);
}

// The controller lives exactly as long as the wizard.
void CVeskaroApp::RunMainDialog() {
  // Declared before the dialog, which keeps a reference to it, so it is destroyed after the
  // dialog.
  TandrelController controller;
  CVeskaroDlg dialog(controller);
  dialog.DoModal();
}
