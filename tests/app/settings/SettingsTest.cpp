// The main dialog's settings: loaded with their defaults written back, saved at the close.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/settings/DefaultFolders.h"
#include "app/settings/Settings.h"
#include "tests/app/settings/SettingsFile.h"
#include "tests/support/Command.h"

namespace {

using Values = std::map<std::string, std::string>;

// The user's pictures folder and temporary folder are folders of the test's own.
class Settings : public testing::Test {
 protected:
  void SetUp() override {
    m_pictures = m_user.usersFolder("Pictures");
    // xdg-user-dir looks the pictures folder up in this file, so the real user's folder is never
    // consulted.
    std::ofstream(m_user.usersFolder("config") + "/user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << m_pictures << "\"\n";
    // The trailing '/' matters: the tests compare the stored temporary path with this exact text.
    m_temporary = m_user.root().string() + "/tmp/";
    std::filesystem::create_directory(m_temporary);
    m_user.environment().set("TMPDIR", m_temporary);
  }

  // Starts from a fresh object on each call, so what a test sees comes from the defaults and the
  // file.
  VeskaroSettings load() {
    VeskaroSettings settings;
    LoadSettings(settings);
    return settings;
  }

  testsupport::TestUser m_user;
  testsupport::SettingsFile m_file{m_user};
  std::string m_pictures;
  std::string m_temporary;
};

}  // namespace

TEST_F(Settings, TheDefaultFoldersAreTheUsersPicturesAndTheTemporaryFolder) {
  REQUIRE_TOOL("xdg-user-dir");
  EXPECT_EQ(GetMyDocumentsPath(), m_pictures);
  EXPECT_EQ(GetTempFolderPath(), m_temporary);
  // With the slash this is 260 characters, one more than a stored string may have, and the answer
  // is an empty path instead of a cut one.
  m_user.environment().set("TMPDIR", "/" + std::string(259, 't'));
  EXPECT_EQ(GetTempFolderPath(), "");
}

TEST_F(Settings, TheFirstRunWritesTheDefaultsAndNothingElse) {
  REQUIRE_TOOL("xdg-user-dir");
  const VeskaroSettings settings = load();
  // The whole map is compared, so an extra value fails the test. "HDD Mode" and "Time Mode" are
  // off by default but are not written.
  EXPECT_EQ(m_file.values(), (Values{{"Operator Mode", "dword:00000000"},
                                     {"Menu Display Mode", "dword:00000001"},
                                     {"Menu Prev Mode", "dword:00000000"},
                                     {"Menu List Mode", "dword:00000000"},
                                     {"Disp Folder", "dword:00000001"},
                                     {"Save Path", "sz:" + m_pictures},
                                     {"Save Folder", "sz:PELK"},
                                     {"Tmp Path", "sz:" + m_temporary}}));
  EXPECT_EQ(testsupport::TestUser::ownerOf(m_file.path()), m_user.uid());
  EXPECT_FALSE(settings.m_bOperatorMode);
  EXPECT_TRUE(settings.m_bMenuDisplay);
  EXPECT_FALSE(settings.m_bFloatingPreview);
  EXPECT_FALSE(settings.m_bListMode);
  EXPECT_TRUE(settings.m_bDispFolder);
  EXPECT_FALSE(settings.m_bHddMode);
  EXPECT_FALSE(settings.m_bTimeMode);
  EXPECT_EQ(settings.m_strSavePath, m_pictures);
  EXPECT_EQ(settings.m_strSaveFolder, "PELK");
  EXPECT_EQ(settings.m_strTmpPath, m_temporary);
}

TEST_F(Settings, StoredValuesAreReadAndNothingIsWrittenBack) {
  // Apart from "Menu Display Mode" these differ from the defaults. That one stays 1 because
  // without thumbnails the preview and the list view would be forced on, and the checks on them
  // would say nothing about the stored values.
  const Values stored = {{"Operator Mode", "dword:00000001"},  {"Menu Display Mode", "dword:00000001"},
                         {"Menu Prev Mode", "dword:00000001"}, {"Menu List Mode", "dword:00000001"},
                         {"Disp Folder", "dword:00000000"},    {"HDD Mode", "dword:00000001"},
                         {"Time Mode", "dword:00000001"},      {"Save Path", "sz:/media/photos"},
                         {"Save Folder", "sz:Rescued"},        {"Tmp Path", "sz:/var/tmp/"}};
  m_file.plant(stored);
  const std::string before = m_file.text();
  const VeskaroSettings settings = load();
  // Comparing the raw text also catches a change of order or layout that the parsed map would
  // hide.
  EXPECT_EQ(m_file.text(), before);
  EXPECT_TRUE(settings.m_bOperatorMode);
  EXPECT_TRUE(settings.m_bMenuDisplay);
  EXPECT_TRUE(settings.m_bFloatingPreview);
  EXPECT_TRUE(settings.m_bListMode);
  EXPECT_FALSE(settings.m_bDispFolder);
  EXPECT_TRUE(settings.m_bHddMode);
  EXPECT_TRUE(settings.m_bTimeMode);
  EXPECT_EQ(settings.m_strSavePath, "/media/photos");
  EXPECT_EQ(settings.m_strSaveFolder, "Rescued");
  EXPECT_EQ(settings.m_strTmpPath, "/var/tmp/");
}

// Only 1 turns a mode on; what is not 1 stays as it is.
TEST_F(Settings, ValuesOtherThanOneAreOffAndNotRewritten) {
  m_file.plant({{"Operator Mode", "dword:00000002"},
                {"Menu Display Mode", "dword:00000002"},
                {"Menu Prev Mode", "dword:00000000"},
                {"Menu List Mode", "dword:00000000"},
                {"Disp Folder", "dword:00000005"},
                {"HDD Mode", "dword:00000002"},
                {"Time Mode", "dword:ffffffff"},
                {"Save Path", "sz:/media/photos"},
                {"Save Folder", "sz:PELK"},
                {"Tmp Path", "sz:/tmp/"}});
  const std::string before = m_file.text();
  const VeskaroSettings settings = load();
  // Turning thumbnails off forces two other modes on, yet the file keeps their 0: loading changes
  // only the settings object.
  EXPECT_EQ(m_file.text(), before);
  EXPECT_FALSE(settings.m_bOperatorMode);
  EXPECT_FALSE(settings.m_bMenuDisplay);
  EXPECT_FALSE(settings.m_bDispFolder);
  EXPECT_FALSE(settings.m_bHddMode);
  EXPECT_FALSE(settings.m_bTimeMode);
  // Without thumbnails the separate preview and the report view are forced.
  EXPECT_TRUE(settings.m_bFloatingPreview);
  EXPECT_TRUE(settings.m_bListMode);
}

TEST_F(Settings, UnreadableValuesCountAsMissingAndGetTheirDefaults) {
  REQUIRE_TOOL("xdg-user-dir");
  // Each value is unusable in its own way: a string where a number is due, a number without a
  // type, empty strings, and a path of 260 characters, one above the limit. "Menu Display Mode"
  // shows the difference best: its 0 would mean off, but the default 1 takes its place.
  m_file.plant({{"Operator Mode", "sz:1"},
                {"Menu Display Mode", "0"},
                {"Save Folder", "sz:"},
                {"Save Path", "sz:/" + std::string(259, 'p')},
                {"Tmp Path", "sz:"}});
  const VeskaroSettings settings = load();
  // Read after the load, since it is the load that writes the defaults into the file.
  const Values values = m_file.values();
  EXPECT_FALSE(settings.m_bOperatorMode);
  EXPECT_EQ(values.at("Operator Mode"), "dword:00000000");
  EXPECT_TRUE(settings.m_bMenuDisplay);
  EXPECT_EQ(values.at("Menu Display Mode"), "dword:00000001");
  EXPECT_EQ(settings.m_strSaveFolder, "PELK");
  EXPECT_EQ(values.at("Save Folder"), "sz:PELK");
  EXPECT_EQ(settings.m_strSavePath, m_pictures);
  EXPECT_EQ(values.at("Save Path"), "sz:" + m_pictures);
  EXPECT_EQ(settings.m_strTmpPath, m_temporary);
  EXPECT_EQ(values.at("Tmp Path"), "sz:" + m_temporary);
}

TEST_F(Settings, SavingWritesTheDestinationTheViewAndTheFinishPagesBoxOnly) {
  m_file.plant({{"Operator Mode", "dword:00000001"},
                {"Menu Display Mode", "dword:00000000"},
                {"Menu Prev Mode", "dword:00000000"},
                {"Menu List Mode", "dword:00000000"},
                {"Disp Folder", "dword:00000001"},
                {"Save Path", "sz:/media/photos"},
                {"Save Folder", "sz:PELK"},
                {"Tmp Path", "sz:/tmp/"}});
  VeskaroSettings settings = load();
  settings.m_strSavePath = "/media/other";
  settings.m_strSaveFolder = "Holiday";
  // The temporary path and the two modes below are changed only in memory. After the save the file
  // must still hold /tmp/ and have no entry for either mode.
  settings.m_strTmpPath = "/elsewhere/";
  settings.m_bHddMode = settings.m_bTimeMode = true;
  // Display mode 0 made the load force both views on, so these flags are true, and the stored
  // zeros become ones.
  SaveSettings(settings, {.previewMenuChecked = settings.m_bFloatingPreview,
                          .listMenuChecked = settings.m_bListMode,
                          .openFolderTicked = false});
  // The save also copies the state of the box back into the settings object it was given.
  EXPECT_FALSE(settings.m_bDispFolder);
  EXPECT_EQ(m_file.values(), (Values{{"Operator Mode", "dword:00000001"},
                                     {"Menu Display Mode", "dword:00000000"},
                                     {"Menu Prev Mode", "dword:00000001"},  // the forced menu state
                                     {"Menu List Mode", "dword:00000001"},
                                     {"Disp Folder", "dword:00000000"},
                                     {"Save Path", "sz:/media/other"},
                                     {"Save Folder", "sz:Holiday"},
                                     {"Tmp Path", "sz:/tmp/"}}));
  EXPECT_EQ(testsupport::TestUser::ownerOf(m_file.path()), m_user.uid());
}

TEST_F(Settings, WithoutAStoreTheDefaultsHoldAndNothingFails) {
  REQUIRE_TOOL("xdg-user-dir");
  // A plain file now stands where the settings folder should be, so the settings file cannot be
  // created.
  std::ofstream(m_user.configFolder() + "/Quor Corporation").put('x');
  VeskaroSettings settings = load();
  EXPECT_TRUE(settings.m_bMenuDisplay);
  EXPECT_TRUE(settings.m_bDispFolder);
  EXPECT_EQ(settings.m_strSaveFolder, "PELK");
  EXPECT_EQ(settings.m_strTmpPath, m_temporary);
  // Has no check of its own: the test passes if saving without a store returns without an
  // exception.
  SaveSettings(settings, {});
}
