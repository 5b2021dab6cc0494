#pragma once
// The application object as every dialog reaches it: the language resource library that it loaded
// at start-up and keeps for the life of the process.
#include "app/ui/ResourceModule.h"

class CResourceApp {
 public:
  CResourceApp();  // becomes the application object
  virtual ~CResourceApp();
  CResourceApp(const CResourceApp&) = delete;
  CResourceApp& operator=(const CResourceApp&) = delete;

  // The library; null until it has been loaded.
  const ui::ResourceModule* m_hResDll = nullptr;
};

// The application object; null when there is none.
CResourceApp* GetResourceApp();
