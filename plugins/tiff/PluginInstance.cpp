// The library's one instance, handed to the host through the export every plug-in provides.
#include "plugins/tiff/ZarnTiffRescue.h"

namespace {
ZarnTiffRescue g_plugin;
}

extern "C" TandrelPluginInterface* getPluginInstance() { return &g_plugin; }
