#pragma once
// The application object: what happens between the program's start and the wizard. It loads the
// resource library, lets one instance run at a time for the user, checks the system version, the
// right to open card devices and the temporary folder's free space, shows the attention dialog
// unless the user turned it off, and runs the wizard, which ends the program when it closes.
#include <cstdint>
#include <string>

#include "app/base/ResourceApp.h"
#include "app/host/InstanceLock.h"

// The free space the temporary folder's disk needs for the work files, at start-up and before each
// of the wizard's first three steps.
inline constexpr uint64_t kTempSpaceNeeded = 0x10000000;  // 256 MiB

class CVeskaroApp : public CResourceApp {
 public:
  CVeskaroApp() = default;
  ~CVeskaroApp() override = default;

  // The whole run; always false: the program ends when it returns.
  bool InitInstance();
  void ShowAttentionDialog();
  bool CheckSystemDriveSpace();

  host::InstanceLock m_hMutex;  // the single-instance lock "VESKARO", held for the life of the process

 protected:
  // What the start-up asks the system, and the wizard it runs; tests answer for the system.
  virtual const ui::ResourceModule* LoadResourceLibrary();
  virtual int GetSystemVersion();
  virtual bool IsUserAnAdmin();
  virtual bool GetTempFolderFreeSpace(uint64_t& bytes);
  virtual void RunMainDialog();
};

// The box of a start-up failure with the text of the resource library's string id, owned by no
// window; nothing when the library lacks the string.
void ShowStartupErrorMessage(unsigned id);

// The system's text for an error code; false, out unchanged, when it has none.
bool GetSystemErrorText(uint32_t id, std::string& out);
