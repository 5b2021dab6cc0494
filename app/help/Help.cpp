/*
 * Joins the program folder and the help file's name, and passes the path to the desktop's help
 * viewer.
 */
#include "app/help/Help.h"

#include "app/host/Desktop.h"
#include "platform/PluginModules.h"

namespace {

constexpr char kHelpFileName[] = "Halvomend.chm";

}  // namespace

std::string GetHelpFilePath() { return platform::programFolder() + kHelpFileName; }

void OpenHelp() { host::openHelpViewer(GetHelpFilePath()); }

void OpenHelpContext(unsigned context) { host::openHelpViewer(GetHelpFilePath(), context); }
