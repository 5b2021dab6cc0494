// The settings store keeps each value's type, lives in the user's configuration folder and belongs
// to the user.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/host/SettingsStore.h"
#include "tests/app/support/TestUser.h"
#include "tests/support/TextFile.h"

namespace fs = std::filesystem;

using host::SettingsStore;
using host::StoredValue;

namespace {

// Opens the store for a test user and checks both what it reads back and the ini file it leaves on
// disk. The fixture's path is where that file is expected, below the user's configuration folder.
// Some tests let the store make the file, while others put something there first: a file written
// by hand, a link, or a plain file where the folder belongs.
class Store : public testing::Test {
 protected:
  std::string path() const { return m_user.configFolder() + "/Quor Corporation/Halvorane.ini"; }
  testsupport::TestUser m_user;
};

}  // namespace

TEST_F(Store, OpeningMakesTheUsersFileWhereQSettingsKeepsIt) {
  const auto store = SettingsStore::open("Quor Corporation", "Halvorane");
  ASSERT_TRUE(store);
  EXPECT_EQ(store->path(), path());
  EXPECT_TRUE(fs::is_regular_file(path()));
  EXPECT_EQ(testsupport::TestUser::ownerOf(path()), m_user.uid());
  EXPECT_EQ(testsupport::TestUser::ownerOf(m_user.configFolder()), m_user.uid());
  EXPECT_EQ(testsupport::TestUser::ownerOf(m_user.configFolder() + "/Quor Corporation"), m_user.uid());
}

TEST_F(Store, NumbersAndTextsReadBackWithTheirTypes) {
  auto store = SettingsStore::open("Quor Corporation", "Halvorane");
  ASSERT_TRUE(store);
  // A value never written reads as nothing, not as 0 or an empty text.
  EXPECT_FALSE(store->read("Operator Mode"));
  ASSERT_TRUE(store->writeNumber("Operator Mode", 1));
  // The top bit is set, so a detour through a signed 32-bit number would change the value.
  ASSERT_TRUE(store->writeNumber("Large", 0xE0000001));
  // The text "1" must not turn into the number 1, which is what Operator Mode holds.
  ASSERT_TRUE(store->writeText("Save Folder", "1"));
  // This text starts just as a stored number does, and its comma, semicolon and equals sign have
  // meanings of their own in an ini file.
  ASSERT_TRUE(store->writeText("Odd", "dword:00000001, with a comma; and = sign"));

  store = SettingsStore::open("Quor Corporation", "Halvorane");
  const auto number = store->read("Operator Mode");
  ASSERT_TRUE(number);
  EXPECT_EQ(number->type, StoredValue::Type::Number);
  EXPECT_EQ(number->number, 1u);
  EXPECT_EQ(store->read("Large")->number, 0xE0000001u);
  const auto text = store->read("Save Folder");
  EXPECT_EQ(text->type, StoredValue::Type::Text);
  EXPECT_EQ(text->text, "1");
  EXPECT_EQ(store->read("Odd")->text, "dword:00000001, with a comma; and = sign");

  // Written as a .reg file writes values, and the file is still the user's after QSettings replaced it.
  const std::string ini = testsupport::readTextFile(path());
  // QSettings writes the blank in a key as %20. The prefix before the value, dword: or sz:,
  // carries the type: 1 becomes eight hexadecimal digits as a number and stays 1 as a text.
  EXPECT_NE(ini.find("Operator%20Mode=dword:00000001\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Save%20Folder=sz:1\n"), std::string::npos) << ini;
  EXPECT_EQ(testsupport::TestUser::ownerOf(path()), m_user.uid());
  EXPECT_EQ(fs::status(path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(Store, AValueTypedInByHandIsAText) {
  fs::create_directories(fs::path(path()).parent_path());
  // None of the three has the form the store writes. The 2 has no prefix, dword:12 has two digits
  // instead of eight, and QSettings by itself would split a,b into a list of two.
  std::ofstream(path()) << "[General]\nMenu%20Display%20Mode=2\nBad=dword:12\nList=a,b\n";
  const auto store = SettingsStore::open("Quor Corporation", "Halvorane");
  ASSERT_TRUE(store);
  EXPECT_EQ(store->read("Menu Display Mode")->type, StoredValue::Type::Text);
  EXPECT_EQ(store->read("Menu Display Mode")->text, "2");
  EXPECT_EQ(store->read("Bad")->text, "dword:12");
  EXPECT_EQ(store->read("List")->text, "a,b");
}

TEST_F(Store, ALinkInPlaceOfTheFileIsRefusedAndItsTargetUntouched) {
  const std::string target = m_user.root().string() + "/passwd";
  std::ofstream(target) << "root:x:0:0::/root:/bin/sh\n";
  fs::create_directories(fs::path(path()).parent_path());
  fs::create_symlink(target, path());
  EXPECT_FALSE(SettingsStore::open("Quor Corporation", "Halvorane"));
  EXPECT_EQ(testsupport::readTextFile(target), "root:x:0:0::/root:/bin/sh\n");
  // Opening gives the settings file to the user, and through the link that would have given away
  // the target.
  EXPECT_EQ(testsupport::TestUser::ownerOf(target), geteuid());
}

TEST_F(Store, NoStoreWhereItsFolderCannotBeMade) {
  // A plain file has the folder's name, so the folder cannot be made.
  std::ofstream(m_user.configFolder() + "/Quor Corporation").put('x');
  EXPECT_FALSE(SettingsStore::open("Quor Corporation", "Halvorane"));
}
