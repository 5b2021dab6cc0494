/*
 * Drives platform::loadPluginModules with real shared modules, copied under chosen names and modes
 * into a temporary folder, and recognises what was loaded by the id of each instance. The cases
 * cover load order, entries that are passed over, the path length limit and the refusal of modules
 * that others could change. Expected ids belong to the built module, not to the name of its copy:
 * first_plugin gives 1 and second_plugin gives 2.
 */
#include "platform/PluginModules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/platform/TestPlugin.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr char kExport[] = "getPluginInstance";

std::string builtModule(const std::string& name) { return std::string(TEST_MODULE_DIR) + "/" + name + ".so"; }

// Copies a built test module into the folder under a name of the test's choosing.
fs::path placeModule(const fs::path& folder, const std::string& module, const std::string& name, mode_t mode = 0644) {
  const fs::path target = folder / name;
  fs::copy_file(builtModule(module), target, fs::copy_options::overwrite_existing);
  // chmod is not filtered by the umask, so the copy gets exactly the mode a case asks for.
  chmod(target.c_str(), mode);
  return target;
}

std::vector<int> loadedIds(const fs::path& folder) {
  std::vector<int> ids;
  for (const auto& plugin : platform::loadPluginModules<TestPlugin>(folder.string(), kExport))
    ids.push_back(plugin.instance->id);
  return ids;
}

}  // namespace

TEST(PluginModules, LoadsTheModulesInFileNameOrder) {
  testsupport::TempDir dir;
  // The file names sort against the ids, so 2 before 1 shows that the name decides and not the id.
  placeModule(dir.path(), "second_plugin", "a_second.so");
  placeModule(dir.path(), "first_plugin", "b_first.so");
  const auto loaded = platform::loadPluginModules<TestPlugin>(dir.path().string(), kExport);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].instance->id, 2);
  EXPECT_EQ(loaded[0].module->path(), (dir.path() / "a_second.so").string());
  EXPECT_EQ(loaded[1].instance->id, 1);
}

TEST(PluginModules, LeavesOutModulesWithoutTheExportOrWithANullInstanceAndFilesThatAreNoModules) {
  testsupport::TempDir dir;
  // Each entry except c_first.so has its own reason to be passed over: no export of that name, a
  // null instance, another suffix, content that is no module, and a directory. None of them may
  // keep the good module from loading.
  placeModule(dir.path(), "no_export_plugin", "a_no_export.so");
  placeModule(dir.path(), "null_instance_plugin", "b_null_instance.so");
  placeModule(dir.path(), "first_plugin", "c_first.so");
  placeModule(dir.path(), "second_plugin", "d_second.dll");
  std::ofstream(dir.file("e_broken.so")) << "not a shared module";
  fs::create_directory(dir.path() / "f_folder.so");
  EXPECT_EQ(loadedIds(dir.path()), std::vector<int>{1});
  EXPECT_TRUE(loadedIds(dir.path() / "missing").empty());
}

TEST(PluginModules, InstanceOutlivesItsClosedModule) {
  testsupport::TempDir dir;
  placeModule(dir.path(), "first_plugin", "first.so");
  TestPlugin* instance = nullptr;
  {
    auto loaded = platform::loadPluginModules<TestPlugin>(dir.path().string(), kExport);
    ASSERT_EQ(loaded.size(), 1u);
    instance = loaded[0].instance;
  }
  // The instance is a static inside the module, so this read would hit unmapped memory if
  // destroying the list had unloaded the module.
  EXPECT_EQ(instance->id, 1);
}

TEST(PluginModules, SkipsPathsOf260CharactersOrMore) {
  testsupport::TempDir dir;
  // The slash behind the folder is counted here. With a folder path of 20 characters this is 21,
  // and a path of 259 needs 259 - 21 - 3 = 235 letters in front of ".so".
  const size_t folder = dir.path().string().size() + 1;
  const auto nameOfPath = [folder](size_t pathLength) { return std::string(pathLength - folder - 3, 'm') + ".so"; };
  placeModule(dir.path(), "first_plugin", nameOfPath(259));
  placeModule(dir.path(), "second_plugin", nameOfPath(260));
  EXPECT_EQ(loadedIds(dir.path()), std::vector<int>{1});
}

struct WriteAccessCase {
  const char* name;
  mode_t folderMode;
  mode_t moduleMode;
  bool foreignOwner;  // the module belongs to neither root nor the program's owner
  bool loaded;
};

class PluginModuleWriteAccess : public testing::TestWithParam<WriteAccessCase> {};

TEST_P(PluginModuleWriteAccess, LoadsOnlyWhatNobodyElseCanChange) {
  const WriteAccessCase& c = GetParam();
  if (c.foreignOwner && geteuid() != 0) {
    GTEST_SKIP() << "skipped: giving a file away needs root";
  }
  testsupport::TempDir dir;
  const fs::path folder = dir.path() / "plugin";
  fs::create_directory(folder);
  const fs::path module = placeModule(folder, "first_plugin", "first.so", c.moduleMode);
  if (c.foreignOwner) {
    ASSERT_EQ(chown(module.c_str(), 12345, 12345), 0);
  }
  // A separate chmod is needed because the umask applies when a folder is created and could strip
  // the group or world write bit that the case is about.
  chmod(folder.c_str(), c.folderMode);
  EXPECT_EQ(loadedIds(folder).size(), c.loaded ? 1u : 0u);
}

// Each refused row differs from OwnerOnly in a single value, so the refusal can only come from
// that value. The sticky bit does not redeem a folder that everyone can write to.
INSTANTIATE_TEST_SUITE_P(Cases, PluginModuleWriteAccess,
                         testing::Values(WriteAccessCase{"OwnerOnly", 0755, 0644, false, true},
                                         WriteAccessCase{"WorldWritableModule", 0755, 0666, false, false},
                                         WriteAccessCase{"GroupWritableModule", 0755, 0664, false, false},
                                         WriteAccessCase{"WorldWritableFolder", 0777, 0644, false, false},
                                         WriteAccessCase{"StickyWorldWritableFolder", 01777, 0644, false, false},
                                         WriteAccessCase{"GroupWritableFolder", 0775, 0644, false, false},
                                         WriteAccessCase{"ForeignOwner", 0755, 0644, true, false}),
                         [](const auto& test) { return test.param.name; });

TEST(PluginModules, RefusesALinkToAModuleInAFolderOthersCanWrite) {
  testsupport::TempDir dir;
  const fs::path open = dir.path() / "open";
  const fs::path plugin = dir.path() / "plugin";
  fs::create_directory(open);
  fs::create_directory(plugin);
  const fs::path module = placeModule(open, "first_plugin", "first.so");
  chmod(open.c_str(), 0777);
  fs::create_symlink(module, plugin / "first.so");
  // The link itself lies in a closed folder, so the refusal has to come from the folder of its
  // target. Once that one is closed too the same link loads, which shows that links are not
  // refused as such.
  EXPECT_TRUE(loadedIds(plugin).empty());
  chmod(open.c_str(), 0755);
  EXPECT_EQ(loadedIds(plugin), std::vector<int>{1});
}

TEST(PluginModules, ProgramFolderHoldsTheRunningProgram) {
  const std::string folder = platform::programFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(fs::exists(folder + "platform_tests"));
}
