// The user's pictures folder, as their desktop's user-dirs configuration names it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/host/Desktop.h"
#include "app/host/InvokingUser.h"
#include "tests/app/support/TestUser.h"
#include "tests/support/Command.h"

// Rewrites the test user's user-dirs.dirs three times and asks for the pictures folder after each,
// so an answer kept from an earlier call would fail.
TEST(Desktop, ThePicturesFolderIsTheOneXdgUserDirNamesElseHome) {
  REQUIRE_TOOL("xdg-user-dir");
  testsupport::TestUser user;
  const std::string pictures = user.usersFolder("My Pictures");
  const std::string dirs = user.usersFolder("config") + "/user-dirs.dirs";

  std::ofstream(dirs) << "XDG_PICTURES_DIR=\"" << pictures << "\"\n";
  EXPECT_EQ(host::userPicturesFolder(), pictures);

  // Else the home, when there is one.
  const std::string home = host::invokingUser().home;
  // A user whose home does not exist gets an empty answer, not a path that leads nowhere.
  const std::string fallback = std::filesystem::is_directory(home) ? home : "";
  std::ofstream(dirs) << "XDG_PICTURES_DIR=\"" << user.root().string() << "/missing\"\n";
  EXPECT_EQ(host::userPicturesFolder(), fallback);

  // An entry for another kind of folder must not be taken for the pictures one.
  std::ofstream(dirs) << "XDG_MUSIC_DIR=\"" << pictures << "\"\n";
  EXPECT_EQ(host::userPicturesFolder(), fallback);
}
