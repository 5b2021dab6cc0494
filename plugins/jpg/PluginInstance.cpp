// The module the plug-in host loads: the library's one instance, handed out by its C export.
#include "plugins/jpg/ZarnJpgRescue.h"

namespace {
ZarnJpgRescue g_plugin;
}

extern "C" TandrelPluginInterface* getPluginInstance() { return &g_plugin; }
