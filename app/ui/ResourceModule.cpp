/*
 * Opens a shared module from the program's own folder and reads strings and bitmaps from it
 * through two functions looked up by name. LoadResourceModule answers from a cache keyed by the
 * name as given; on a miss, Load turns the name into a path, checks the file, maps it and wraps
 * both functions in a SharedResourceModule. The cache owns these objects, so callers get a plain
 * pointer and must not delete it.
 */
#include "app/ui/ResourceModule.h"

#include <map>
#include <memory>

#include "app/resources/HalvomendRsrc.h"
#include "platform/PluginModules.h"

namespace ui {

namespace {

constexpr char kWindowsExtension[] = ".dll";
constexpr char kModuleExtension[] = ".so";

class SharedResourceModule : public ResourceModule {
 public:
  using StringFunction = decltype(&HalvomendRsrcString);
  using BitmapFunction = decltype(&HalvomendRsrcBitmap);

  SharedResourceModule(std::unique_ptr<platform::SharedModule> module, StringFunction strings, BitmapFunction bitmaps)
      : m_module(std::move(module)), m_strings(strings), m_bitmaps(bitmaps) {}

  std::optional<std::string> LoadString(unsigned id) const override {
    const char* text = m_strings(id);
    if (!text) return std::nullopt;
    return std::string(text);
  }

  Picture LoadBitmap(unsigned id) const override {
    std::size_t size = 0;
    const unsigned char* data = m_bitmaps(id, &size);
    return data ? Picture::FromData(data, size) : Picture();
  }

 private:
  std::unique_ptr<platform::SharedModule> m_module;
  StringFunction m_strings;
  BitmapFunction m_bitmaps;
};

// "Name.dll" as the module "Name.so" beside the program.
std::string ModulePath(const std::string& name) {
  std::string file = name;
  // Where the extension would start, or 0 for a name shorter than four characters.
  // "HalvomendRsrc.dll" has 17 characters, so the comparison starts at 13 and the file becomes
  // "HalvomendRsrc.so".
  const size_t extension = file.size() - std::min(file.size(), sizeof(kWindowsExtension) - 1);
  if (file.compare(extension, std::string::npos, kWindowsExtension) == 0) file.replace(extension, std::string::npos, kModuleExtension);
  return platform::programFolder() + file;
}

std::unique_ptr<ResourceModule> Load(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return nullptr;
  const std::string path = ModulePath(name);
  // The check has to come before the load, because mapping a module already runs its initialisers.
  if (!platform::isTrustedModule(path)) return nullptr;
  auto module = platform::SharedModule::load(path);
  if (!module) return nullptr;
  const auto strings = reinterpret_cast<SharedResourceModule::StringFunction>(module->symbol("HalvomendRsrcString"));
  const auto bitmaps = reinterpret_cast<SharedResourceModule::BitmapFunction>(module->symbol("HalvomendRsrcBitmap"));
  if (!strings || !bitmaps) return nullptr;
  return std::make_unique<SharedResourceModule>(std::move(module), strings, bitmaps);
}

}  // namespace

const ResourceModule* LoadResourceModule(const std::string& name) {
  // Loaded with RTLD_NODELETE: the module stays mapped until the process ends.
  static std::map<std::string, std::unique_ptr<ResourceModule>> loaded;
  const auto found = loaded.find(name);
  if (found != loaded.end()) return found->second.get();
  std::unique_ptr<ResourceModule> module = Load(name);
  // A failure is not cached, so the next call with this name tries again.
  if (!module) return nullptr;
  return loaded.emplace(name, std::move(module)).first->second.get();
}

}  // namespace ui
