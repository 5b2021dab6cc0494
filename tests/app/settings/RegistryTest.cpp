// The registry operations over the settings store, with the registry's own rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/settings/Registry.h"
#include "tests/app/settings/SettingsFile.h"

namespace {

class Registry : public testing::Test {
 protected:
  // Must stay ahead of m_file, which takes its path from this user and keeps a reference to it.
  testsupport::TestUser m_user;
  testsupport::SettingsFile m_file{m_user};
};

}  // namespace

TEST_F(Registry, AReadCreatesTheKey) {
  // 7 is a marker: a read that finds no value answers false and must leave the variable alone. The
  // file still appears, owned by the user and without values.
  uint32_t value = 7;
  EXPECT_FALSE(ReadRegistryDword(kSettingsKey, "Attention Dialog", &value));
  EXPECT_EQ(value, 7u);
  EXPECT_TRUE(m_file.exists());
  EXPECT_EQ(testsupport::TestUser::ownerOf(m_file.path()), m_user.uid());
  EXPECT_TRUE(m_file.values().empty());
}

TEST_F(Registry, ValuesReadBackAsWritten) {
  ASSERT_TRUE(WriteRegistryDword(kSettingsKey, "Attention Dialog", 1));
  // The largest DWORD shows that the full unsigned range survives the trip through text.
  ASSERT_TRUE(WriteRegistryDword(kSettingsKey, "Big", 0xFFFFFFFF));
  ASSERT_TRUE(WriteRegistryString("Save Folder", "Holiday 2024"));
  uint32_t value = 0;
  ASSERT_TRUE(ReadRegistryDword(kSettingsKey, "Attention Dialog", &value));
  EXPECT_EQ(value, 1u);
  ASSERT_TRUE(ReadRegistryDword(kSettingsKey, "Big", &value));
  EXPECT_EQ(value, 0xFFFFFFFFu);
  char text[kRegistryStringSize] = {};
  ASSERT_TRUE(ReadRegistryString("Save Folder", text));
  EXPECT_STREQ(text, "Holiday 2024");
  // Looking into the file as well checks the stored type and the eight hex digits, which reading
  // back alone would not show.
  EXPECT_EQ(m_file.values()["Attention Dialog"], "dword:00000001");
  EXPECT_EQ(m_file.values()["Save Folder"], "sz:Holiday 2024");
  EXPECT_EQ(testsupport::TestUser::ownerOf(m_file.path()), m_user.uid());
}

// A DWORD read takes the value's bytes whatever its type: a string is 260 of them and cannot be read.
TEST_F(Registry, ADwordReadTakesFourBytesWhateverTheType) {
  m_file.plant({{"Typed Text", "sz:1"}, {"Hand Typed", "1"}, {"Empty", "sz:"}, {"Number", "dword:00000002"}});
  // A string, an entry without a type and an empty string fail alike as DWORDs, and the 9 stays in
  // place.
  for (const char* name : {"Typed Text", "Hand Typed", "Empty"}) {
    uint32_t value = 9;
    EXPECT_FALSE(ReadRegistryDword(kSettingsKey, name, &value)) << name;
    EXPECT_EQ(value, 9u) << name;
  }
  // ... and a string read of a DWORD gives its bytes up to the first zero.
  m_file.plant({{"Number", "dword:00434241"}});
  // The bytes of 0x00434241 are taken lowest first: 41, 42, 43, 00, which is "ABC" with its
  // terminator.
  char text[kRegistryStringSize] = {};
  ASSERT_TRUE(ReadRegistryString("Number", text));
  EXPECT_STREQ(text, "ABC");
}

TEST_F(Registry, AStringReadFailsAbove259BytesAndNeverCutsIntoSuccess) {
  // 259 characters and the terminator make 260 bytes, the most a string value may take; one
  // character more is refused by the read and by the write.
  const std::string longest(259, 'a');
  const std::string tooLong(260, 'b');
  m_file.plant({{"Longest", "sz:" + longest}, {"Too Long", "sz:" + tooLong}});
  char text[kRegistryStringSize];
  // Filled with x so that a missing terminator would show as extra characters in the comparison.
  std::memset(text, 'x', sizeof text);
  ASSERT_TRUE(ReadRegistryString("Longest", text));
  EXPECT_EQ(std::string(text), longest);
  // A marker again: a read that fails must not leave a cut value behind.
  std::strcpy(text, "before");
  EXPECT_FALSE(ReadRegistryString("Too Long", text));
  EXPECT_STREQ(text, "before");
  EXPECT_FALSE(ReadRegistryString("Missing", text));

  // What could not be read back is not written.
  EXPECT_TRUE(WriteRegistryString("Written", longest.c_str()));
  EXPECT_FALSE(WriteRegistryString("Not Written", tooLong.c_str()));
  EXPECT_EQ(m_file.values().count("Not Written"), 0u);
}

TEST_F(Registry, OnlyAnApplicationsKeyUnderSoftwareOpens) {
  uint32_t value = 0;
  // A key needs three parts: Software, a company and an application. These break that with too few
  // parts, another root, a "..", a slash inside a name or an empty part.
  for (const char* key : {"", "Software", "Software\\Quor Corporation", "Hardware\\Quor Corporation\\Halvorane",
                          "Software\\..\\Halvorane", "Software\\Quor Corporation\\a/b", "Software\\\\Halvorane"}) {
    EXPECT_FALSE(WriteRegistryDword(key, "Value", 1)) << key;
    EXPECT_FALSE(ReadRegistryDword(key, "Value", &value)) << key;
  }
  EXPECT_FALSE(ReadRegistryDword(nullptr, "Value", &value));
  EXPECT_TRUE(WriteRegistryDword("Software\\Quor Corporation\\Other", "Value", 3));
  EXPECT_TRUE(ReadRegistryDword("Software\\Quor Corporation\\Other", "Value", &value));
  EXPECT_EQ(value, 3u);
  // The accepted key belongs to another application, so its value is not kept in this file, and
  // the refused keys have not created the file either.
  EXPECT_FALSE(m_file.exists());
}
