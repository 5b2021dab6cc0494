// The version text each deliverable carries, read from the built files themselves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/FileVersion.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

const std::string kBinDir = HALVOMEND_BIN_DIR;

class Deliverable : public testing::TestWithParam<const char*> {};

}  // namespace

// The parameter may hold a folder, as in plugin/Pelkjpg.so; the name reported is the last part
// alone.
TEST_P(Deliverable, CarriesTheProjectVersion) {
  const platform::FileVersionInfo info = platform::fileVersionInfo(kBinDir + "/" + GetParam());
  EXPECT_EQ(info.name, fs::path(GetParam()).filename().string());
  EXPECT_EQ(info.version, HALVOMEND_VERSION);
}

INSTANTIATE_TEST_SUITE_P(Built, Deliverable,
                         testing::Values("libPelkCommon.so", "libPelkController.so", "libPelkFATRescue.so",
                                         "libPelkAvchd.so", "plugin/Pelkjpg.so", "plugin/Pelktiff.so"));

// This program runs with PelkCommon only: that one is found where the dynamic linker found it.
TEST(FileVersion, FindsALibraryByItsNameAmongThoseTheProgramRunsWith) {
  for (const char* name : {"PelkCommon.DLL", "PelkCommon.dll", "PelkCommon"}) {
    const platform::FileVersionInfo info = platform::fileVersionInfo(name);
    // Compares the start only, which leaves room for a suffix after .so in the name of the loaded
    // file.
    EXPECT_TRUE(info.name.starts_with("libPelkCommon.so")) << name << ": " << info.name;
    EXPECT_EQ(info.version, HALVOMEND_VERSION) << name;
  }
  // This library is not among the loaded ones, yet its name is still turned from the DLL form into
  // the file name with lib and .so.
  const platform::FileVersionInfo absent = platform::fileVersionInfo("PelkController.DLL");
  EXPECT_EQ(absent.name, "libPelkController.so");
  EXPECT_EQ(absent.version, "");
}

TEST(FileVersion, TellsAFileWithoutVersionTextFromOneThatCannotBeRead) {
  REQUIRE_TOOL("objcopy");
  testsupport::TempDir dir;
  const std::string library = kBinDir + "/libPelkCommon.so";
  const std::string emptyText = dir.file("empty.txt");
  // A single zero byte gives a version section that exists but holds no text.
  std::ofstream(emptyText, std::ios::binary).put('\0');
  testsupport::runOrFail("objcopy --update-section " HALVOMEND_FILE_VERSION_SECTION "=" + emptyText + " " + library + " " +
                         dir.file("unversioned.so"));
  testsupport::runOrFail("objcopy --remove-section " HALVOMEND_FILE_VERSION_SECTION " " + library + " " +
                         dir.file("plain.so"));
  // 200 bytes keep the ELF header but lose the sections it points to.
  testsupport::runOrFail("head -c 200 " + library + " > " + dir.file("cut.so"));
  std::ofstream(dir.file("notes.txt")) << "not a library\n";

  struct Case {
    const char* file;
    const char* version;
  };
  // The dash is expected only for the file whose version section is there but holds no text. The
  // library without that section, the cut one, the text file and the missing file all share the
  // other result, so a caller cannot tell these four apart by the version. The name comes back for
  // each of them, even where no file exists.
  for (const Case& c : {Case{"unversioned.so", "-"}, Case{"plain.so", ""}, Case{"cut.so", ""},
                        Case{"notes.txt", ""}, Case{"missing.so", ""}}) {
    const platform::FileVersionInfo info = platform::fileVersionInfo(dir.file(c.file));
    EXPECT_EQ(info.name, c.file);
    EXPECT_EQ(info.version, c.version) << c.file;
  }
}
