// Halvomend's start: the windowing, then the application object, which runs the whole program.
#include "app/ui/Application.h"
#include "app/ui/MessageLoop.h"
#include "app/wizard/VeskaroApp.h"

int main(int argc, char** argv) {
  ui::Application application(argc, argv);
  CVeskaroApp app;
  app.InitInstance();
  return ui::GetQuitExitCode();
}
