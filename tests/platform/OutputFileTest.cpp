/*
 * Checks platform::writeNewFile on real paths: what is on disk after a success, and which Windows
 * error code it returns when the write cannot be done.
 */
#include "platform/OutputFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/ErrorCodes.h"
#include "tests/support/TempDir.h"

TEST(OutputFile, ReplacesAnExistingFileWithTheBytes) {
  testsupport::TempDir dir;
  const std::string path = dir.file("out.jpg");
  // The old content is longer than the four new bytes, so a write that kept the old length would
  // leave a tail and fail the comparison.
  std::ofstream(path) << "an older and longer content";
  const unsigned char bytes[] = {0xFF, 0xD8, 0xFF, 0xD9};
  ASSERT_EQ(platform::writeNewFile(path.c_str(), bytes, sizeof bytes), ERROR_SUCCESS);
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> written{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(written, std::vector<unsigned char>(std::begin(bytes), std::end(bytes)));
}

TEST(OutputFile, AnswersTheWindowsCodeOfAFailure) {
  testsupport::TempDir dir;
  const unsigned char byte = 0;
  EXPECT_EQ(platform::writeNewFile(dir.file("missing/out.jpg").c_str(), &byte, 1), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(platform::writeNewFile("/dev/full", &byte, 1), ERROR_DISK_FULL);
  EXPECT_EQ(platform::writeNewFile("", &byte, 1), ERROR_PATH_NOT_FOUND);
}
