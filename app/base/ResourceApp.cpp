/*
 * Registers the latest application object constructed, until that same object is destroyed.
 */
#include "app/base/ResourceApp.h"

namespace {
CResourceApp* g_pApp = nullptr;
}

CResourceApp::CResourceApp() { g_pApp = this; }

CResourceApp::~CResourceApp() {
  if (g_pApp == this) g_pApp = nullptr;
}

CResourceApp* GetResourceApp() { return g_pApp; }
