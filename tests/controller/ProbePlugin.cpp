// The probe module: one instance of the tests' plug-in, with the id, extension and end rule the
// build gives it.
#include "tests/controller/ProbePlugin.h"

namespace {
ProbePlugin g_plugin(PROBE_ID, PROBE_EXTENSION, PROBE_SETS_END_LBA);
}

extern "C" TandrelPluginInterface* getPluginInstance() { return &g_plugin; }
