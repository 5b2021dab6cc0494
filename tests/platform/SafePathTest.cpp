/*
 * Checks that a path built from a folder and a given name is either complete or refused, and that
 * names from a card cannot lead out of their folder. combinePath is tried at the exact edge of its
 * buffer, folderSafeName with names that climb or contain separators.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/ErrorCodes.h"
#include "platform/LastError.h"
#include "platform/SafePath.h"

TEST(CombinePath, FailsRatherThanCutting) {
  const std::string folder = "/tmp/__Halvomend/";
  char path[260];
  // 259 characters and the terminating null fill the 260 bytes exactly; the folder takes 17, which
  // leaves 242 for the name.
  const std::string fits(259 - folder.size(), 'a');
  ASSERT_TRUE(platform::combinePath(path, sizeof path, folder.c_str(), fits.c_str()));
  EXPECT_EQ(std::string(path), folder + fits);

  const std::string tooLong = fits + "b";
  std::memset(path, 0, sizeof path);
  platform::setLastError(0);
  EXPECT_FALSE(platform::combinePath(path, sizeof path, folder.c_str(), tooLong.c_str()));
  EXPECT_EQ(platform::lastError(), ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(path[0], '\0') << "a path that does not fit was written";
}

TEST(FolderSafeName, NamesFromTheCardStayInTheirFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"DSC00001.JPG", "DSC00001.JPG"}, {"...", "..."}, {"a..b", "a..b"}, {"..", "__"}, {".", "_"}, {"", "_"},
      {"../../etc/passwd", ".._.._etc_passwd"}, {"..\\..\\boot.ini", ".._.._boot.ini"}, {"/", "_"}};
  const std::filesystem::path folder = "/tmp/__Halvomend";
  for (const auto& [name, safe] : cases) {
    EXPECT_EQ(platform::folderSafeName(name), safe) << name;
    // Normalising resolves "." and "..", so a name that still climbed would show another parent.
    const std::filesystem::path joined = (folder / platform::folderSafeName(name)).lexically_normal();
    EXPECT_EQ(joined.parent_path(), folder) << name;
  }
}
