/*
 * Finds shared modules in a folder, filters them by who could alter them, and loads them through
 * the dynamic linker. findPluginModules looks up the program's owner once and puts each candidate
 * through the check that isTrustedModule applies to a single path. SharedModule owns one dlopen
 * handle; load does not repeat the check, so a path has to pass it beforehand.
 */
#include "PluginModules.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

constexpr size_t kLongestPath = 259;  // the path buffers of the host hold 260 characters with the NUL
constexpr char kModuleExtension[] = ".so";
constexpr char kProgramFile[] = "/proc/self/exe";

// If the program file cannot be examined the answer is 0, which leaves root as the only accepted
// owner.
uid_t programOwner() {
  struct stat st{};
  return stat(kProgramFile, &st) == 0 ? st.st_uid : 0;
}

// Nobody but root and the program's owner can write it.
bool writableOnlyByTrusted(const std::filesystem::path& path, uid_t owner) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return false;
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return false;
  return st.st_uid == 0 || st.st_uid == owner;
}

// The module, the folder it was found in and, for a link, the file it leads to and that file's folder.
bool isTrustworthyModule(const std::filesystem::path& module, uid_t owner) {
  std::error_code error;
  const auto real = std::filesystem::canonical(module, error);
  if (error || !std::filesystem::is_regular_file(real, error)) return false;
  return writableOnlyByTrusted(module.parent_path(), owner) && writableOnlyByTrusted(real, owner) &&
         writableOnlyByTrusted(real.parent_path(), owner);
}

}  // namespace

bool isTrustedModule(const std::string& path) { return isTrustworthyModule(path, programOwner()); }

std::string programFolder() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink(kProgramFile, error);
  if (error) return {};
  return program.parent_path().string() + "/";
}

std::vector<std::string> findPluginModules(const std::string& folder) {
  std::vector<std::string> modules;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return modules;
  const uid_t owner = programOwner();
  for (const auto& entry : entries) {
    const auto& path = entry.path();
    if (path.extension() != kModuleExtension) continue;
    if (path.string().size() > kLongestPath) continue;
    if (isTrustworthyModule(path, owner)) modules.push_back(path.string());
  }
  // Directory order is unspecified; sorting keeps the load order the same from run to run.
  std::sort(modules.begin(), modules.end());
  return modules;
}

std::unique_ptr<SharedModule> SharedModule::load(const std::string& path) {
  // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
  // keeps the module's symbols out of the lookup for modules loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) return nullptr;
  return std::unique_ptr<SharedModule>(new SharedModule(handle, path));
}

SharedModule::~SharedModule() { dlclose(m_handle); }

void* SharedModule::symbol(const char* name) const { return dlsym(m_handle, name); }

}  // namespace platform
