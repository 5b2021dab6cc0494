// Halvomend's start, until the application object with its start-up checks takes its place: the
// resource library, then the main dialog's frame.
#include "app/base/BaseDialog.h"
#include "app/base/ResourceApp.h"
#include "app/templates/DialogTemplates.h"
#include "app/ui/Application.h"
#include "app/ui/MessageBox.h"
#include "app/ui/MessageLoop.h"

int main(int argc, char** argv) {
  ui::Application application(argc, argv);
  CResourceApp app;
  app.m_hResDll = ui::LoadResourceModule("HalvomendRsrc.dll");
  if (!app.m_hResDll) {
    ui::MessageBox(nullptr, "Error : Load ResourceDll", "Halvorane", ui::MB_ICONWARNING);
    return 0;
  }
  CBaseDialog dialog(IDD_MAIN);
  dialog.DoModal();
  return ui::GetQuitExitCode();
}
