/*
 * Creates, opens, reads and writes real files through FileHandle, in temporary folders and on a
 * small disk that can fill up. A failed call gives an empty or false result and leaves its reason
 * in platform::lastError, so the tests read the code right after the call. Where a refusal must
 * change nothing, they also look at the file system afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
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
  // Starts at 1 so that the 0 below must come from the call.
  uint64_t size = 1;
  ASSERT_TRUE(file->size(size));
  EXPECT_EQ(size, 0u);

  const std::string text = "0123456789";
  uint32_t done = 0;
  // Ten bytes from offset 4 end at 14, so the size is 14 although nothing was written to the first
  // four.
  ASSERT_TRUE(file->writeAt(4, text.data(), 10, done));
  EXPECT_EQ(done, 10u);
  ASSERT_TRUE(file->size(size));
  EXPECT_EQ(size, 14u);
  file.reset();

  auto reader = FileHandle::openExisting(path, false);
  ASSERT_TRUE(reader);
  char buffer[32] = {};
  // Offset 8 holds the fifth digit, '4'; 14 - 8 = 6 bytes remain, fewer than the 32 asked for, and
  // the read still succeeds.
  ASSERT_TRUE(reader->readAt(8, buffer, sizeof buffer, done));
  EXPECT_EQ(std::string(buffer, done), "456789");  // the read stops at the end of the file
}

TEST(FileHandle, RefusesLinksAndWhatIsNoPlainFile) {
  testsupport::TempDir dir;
  const std::string target = dir.file("target");
  testsupport::createImage(target, 10);
  std::filesystem::create_symlink(target, dir.file("planted"));
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {dir.file("planted"), dir.path().string(), fifo}) {
    // Clears the code left by the previous path, which is the one expected here too and would hide
    // a failure that sets none.
    platform::setLastError(0);
    EXPECT_FALSE(FileHandle::createAlways(path)) << path;
    EXPECT_EQ(platform::lastError(), ERROR_ACCESS_DENIED) << path;
  }
  EXPECT_EQ(std::filesystem::file_size(target), 10u) << "the link's target was emptied";
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("planted"))) << "what is no plain file was removed";
  EXPECT_TRUE(std::filesystem::is_fifo(fifo)) << "what is no plain file was removed";

  EXPECT_FALSE(FileHandle::openExisting(dir.file("missing"), false));
  EXPECT_EQ(platform::lastError(), ERROR_FILE_NOT_FOUND);
}

// A name that is a hard link to a file elsewhere: createAlways unlinks it and makes a file of its
// own, createNew refuses it; the file elsewhere keeps its bytes either way.
TEST(FileHandle, AHardLinkIsNeverWrittenThrough) {
  testsupport::TempDir dir;
  const std::string victim = dir.file("victim");
  testsupport::createImage(victim, 0);
  testsupport::writeBytes(victim, 0, {1, 2, 3});
  const std::string link = dir.file("FAT0001.BIN");
  std::filesystem::create_hard_link(victim, link);

  // createNew goes first, while the name is still the link to victim.
  EXPECT_FALSE(FileHandle::createNew(link));
  EXPECT_EQ(platform::lastError(), ERROR_FILE_EXISTS);
  auto file = FileHandle::createAlways(link);
  ASSERT_TRUE(file);
  uint32_t done = 0;
  ASSERT_TRUE(file->writeAt(0, "xxxx", 4, done));
  EXPECT_EQ(testsupport::readBytes(victim, 0, 3), (std::vector<uint8_t>{1, 2, 3}));
  // Down from 2: the name no longer belongs to victim's file.
  EXPECT_EQ(std::filesystem::hard_link_count(victim), 1u);
}

TEST(FileHandle, WriteFailuresAreAFullDiskOrAWriteFault) {
  testsupport::SmallDisk disk(64 * 1024);
  REQUIRE_SMALL_DISK(disk);
  auto file = FileHandle::createAlways(disk.folder() + "FAT0001.BIN");
  ASSERT_TRUE(file);
  // Four times the size of the disk, so the write must stop before its end and done stays below
  // the amount asked for.
  const std::vector<char> bytes(256 * 1024, 'x');
  uint32_t done = 0;
  EXPECT_FALSE(file->writeAt(0, bytes.data(), static_cast<uint32_t>(bytes.size()), done));
  EXPECT_EQ(platform::lastError(), ERROR_DISK_FULL);
  EXPECT_LT(done, bytes.size());

  auto readOnly = FileHandle::openExisting(disk.folder() + "FAT0001.BIN", false);
  ASSERT_TRUE(readOnly);
  // The disk is still full, yet the code is a write fault: this handle was not opened for writing,
  // so free space does not come into it.
  EXPECT_FALSE(readOnly->writeAt(0, bytes.data(), 1, done));
  EXPECT_EQ(platform::lastError(), ERROR_WRITE_FAULT);
}
