#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ErrorCodes.h"
#include "platform/FileHandle.h"
#include "platform/LastError.h"
#include "tests/support/ImageFile.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempDir.h"

using platform::FileHandle;

TEST(FileHandle, CreateAlwaysEmptiesTheFileAndTransfersArePositioned) {
  testsupport::TempDir dir;
  const std::string path = dir.file("FAT0001.BIN");
  testsupport::createImage(path, 100);
  auto file = FileHandle::createAlways(path);
  ASSERT_TRUE(file);
  uint64_t size = 1;
  ASSERT_TRUE(file->size(size));
  EXPECT_EQ(size, 0u);

  const std::string text = "0123456789";
  uint32_t done = 0;
  ASSERT_TRUE(file->writeAt(4, text.data(), 10, done));
  EXPECT_EQ(done, 10u);
  ASSERT_TRUE(file->size(size));
  EXPECT_EQ(size, 14u);
  file.reset();

  auto reader = FileHandle::openExisting(path, false);
  ASSERT_TRUE(reader);
  char buffer[32] = {};
  ASSERT_TRUE(reader->readAt(8, buffer, sizeof buffer, done));
  EXPECT_EQ(std::string(buffer, done), "456789");  // the read stops at the end of the file
}

TEST(FileHandle, RefusesLinksAndWhatIsNoPlainFile) {
  testsupport::TempDir dir;
  const std::string target = dir.file("target");
  testsupport::createImage(target, 10);
  std::filesystem::create_symlink(target, dir.file("planted"));
  for (const std::string& path : {dir.file("planted"), dir.path().string()}) {
    platform::setLastError(0);
    EXPECT_FALSE(FileHandle::createAlways(path)) << path;
    EXPECT_EQ(platform::lastError(), ERROR_ACCESS_DENIED) << path;
  }
  EXPECT_EQ(std::filesystem::file_size(target), 10u) << "the link's target was emptied";

  EXPECT_FALSE(FileHandle::openExisting(dir.file("missing"), false));
  EXPECT_EQ(platform::lastError(), ERROR_FILE_NOT_FOUND);
}

TEST(FileHandle, WriteFailuresAreAFullDiskOrAWriteFault) {
  testsupport::SmallDisk disk(64 * 1024);
  REQUIRE_SMALL_DISK(disk);
  auto file = FileHandle::createAlways(disk.folder() + "FAT0001.BIN");
  ASSERT_TRUE(file);
  const std::vector<char> bytes(256 * 1024, 'x');
  uint32_t done = 0;
  EXPECT_FALSE(file->writeAt(0, bytes.data(), static_cast<uint32_t>(bytes.size()), done));
  EXPECT_EQ(platform::lastError(), ERROR_DISK_FULL);
  EXPECT_LT(done, bytes.size());

  auto readOnly = FileHandle::openExisting(disk.folder() + "FAT0001.BIN", false);
  ASSERT_TRUE(readOnly);
  EXPECT_FALSE(readOnly->writeAt(0, bytes.data(), 1, done));
  EXPECT_EQ(platform::lastError(), ERROR_WRITE_FAULT);
}
