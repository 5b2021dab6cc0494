/*
 * Runs platform::splitPath over a table of paths and compares the four parts as C strings, then
 * tries a name longer than its part can hold. Joined in order, the expected parts of a row give
 * its path back.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/PathSplit.h"

struct SplitCase {
  const char* path;
  const char* drive;
  const char* dir;
  const char* name;
  const char* ext;
};

class PathSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(PathSplit, GivesEachPart) {
  platform::PathParts parts;
  platform::splitPath(GetParam().path, parts);
  EXPECT_STREQ(parts.drive, GetParam().drive);
  EXPECT_STREQ(parts.dir, GetParam().dir);
  EXPECT_STREQ(parts.name, GetParam().name);
  EXPECT_STREQ(parts.ext, GetParam().ext);
}

// Either kind of slash ends the folder, and the last dot behind it starts the extension:
// file.tar.gz gives file.tar and .gz, while the dot in folder.d/ stays in the folder.
INSTANTIATE_TEST_SUITE_P(Table, PathSplit,
                         testing::Values(SplitCase{"C:\\src\\common\\QzDrive.cpp", "C:", "\\src\\common\\", "QzDrive", ".cpp"},
                                         SplitCase{"/work/main/common/QzDrive.cpp", "", "/work/main/common/", "QzDrive", ".cpp"},
                                         SplitCase{"mixed/dir\\file.tar.gz", "", "mixed/dir\\", "file.tar", ".gz"},
                                         SplitCase{"NOEXT", "", "", "NOEXT", ""},
                                         SplitCase{"folder.d/", "", "folder.d/", "", ""},
                                         SplitCase{"", "", "", "", ""}));

TEST(PathSplitBounds, CutsPartsThatDoNotFit) {
  const std::string longName(400, 'n');
  platform::PathParts parts;
  platform::splitPath((longName + ".jpg").c_str(), parts);
  EXPECT_EQ(std::string(parts.name), std::string(255, 'n'));
  EXPECT_STREQ(parts.ext, ".jpg");
}
