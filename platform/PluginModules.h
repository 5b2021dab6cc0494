#pragma once
// Plug-in modules: the shared modules in a folder that the program loads and runs. The program runs
// as root, so a module is loaded only when nobody but root and the program's owner can change it or
// the folder it sits in. A loaded module stays mapped when its handle is closed, so the objects it
// made stay valid for as long as anyone holds them.
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The folder of the running program file, ending with '/'.
std::string programFolder();

// Whether the module may be loaded: a regular file (or a link to one) that nobody but root and the
// program's owner can write, in folders nobody else can write either.
bool isTrustedModule(const std::string& path);

// The modules of the folder that may be loaded ("*.so"), in file-name order. Full paths of 260
// characters or more are left out, as are modules that others than root or the program's owner can
// write, or that sit in such a folder.
std::vector<std::string> findPluginModules(const std::string& folder);

class SharedModule {
 public:
  // Null when the file cannot be loaded as a shared module.
  static std::unique_ptr<SharedModule> load(const std::string& path);
  ~SharedModule();
  SharedModule(const SharedModule&) = delete;
  SharedModule& operator=(const SharedModule&) = delete;

  // Null when the module has no such export.
  void* symbol(const char* name) const;
  const std::string& path() const { return m_path; }

 private:
  SharedModule(void* handle, std::string path) : m_handle(handle), m_path(std::move(path)) {}

  void* m_handle;
  std::string m_path;
};

template <class Instance>
struct PluginModule {
  std::unique_ptr<SharedModule> module;
  Instance* instance = nullptr;  // the module's own object; never deleted by the host
};

// Loads the modules of the folder in file-name order and calls each one's export, a C function
// without arguments that answers the module's instance. A module that does not load, has no such
// export or answers null is closed again and left out.
template <class Instance>
std::vector<PluginModule<Instance>> loadPluginModules(const std::string& folder, const char* exportName) {
  using GetInstance = Instance* (*)();
  std::vector<PluginModule<Instance>> loaded;
  for (const std::string& path : findPluginModules(folder)) {
    auto module = SharedModule::load(path);
    if (!module) continue;
    const auto getInstance = reinterpret_cast<GetInstance>(module->symbol(exportName));
    if (!getInstance) continue;
    Instance* instance = getInstance();
    if (!instance) continue;
    loaded.push_back({std::move(module), instance});
  }
  return loaded;
}

}  // namespace platform
