#pragma once
// A resource library held in memory, made from the stand-in library, from which a test takes the
// strings it wants missing; and the application object that makes a library the dialogs' own.
#include <initializer_list>
#include <map>

#include "app/base/ResourceApp.h"
#include "app/ui/ResourceModule.h"

class InMemoryResources : public ui::ResourceModule {
 public:
  // Every string and picture of the stand-in library HalvomendRsrc.so beside the test program.
  static InMemoryResources StandIn();

  InMemoryResources& Without(std::initializer_list<unsigned> ids);
  InMemoryResources& With(unsigned id, const std::string& text);

  std::optional<std::string> LoadString(unsigned id) const override;
  ui::Picture LoadBitmap(unsigned id) const override;

 private:
  std::map<unsigned, std::string> m_strings;
  std::map<unsigned, ui::Picture> m_bitmaps;
};

// The application object of one test, with its library.
class TestApp : public CResourceApp {
 public:
  explicit TestApp(const ui::ResourceModule* library) { m_hResDll = library; }
};

// The stand-in library itself, loaded as the program loads it; stops the test when it is missing.
const ui::ResourceModule& StandInLibrary();
