// A small module for the plug-in loader's tests, built in variants: an instance with an id, a null
// instance, or no export of that name.
#include "tests/platform/TestPlugin.h"

#if defined(TEST_PLUGIN_NO_EXPORT)
extern "C" TestPlugin* getOtherInstance() {
  static TestPlugin instance{0};
  return &instance;
}
#elif defined(TEST_PLUGIN_NULL_INSTANCE)
extern "C" TestPlugin* getPluginInstance() { return nullptr; }
#else
extern "C" TestPlugin* getPluginInstance() {
  static TestPlugin instance{TEST_PLUGIN_ID};
  return &instance;
}
#endif
