// Found files written out of a work archive: every byte of each record's slice, or an error when the
// archive cannot give all of them; the output never follows a planted link.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/ErrorCodes.h"
#include "tests/fatrescue/writer/WriterHarness.h"
#include "tests/support/ImageFile.h"
#include "tests/support/SmallDisk.h"

namespace writertest {
namespace {

namespace fs = std::filesystem;

// Three files back to back, as an engine's archive pass leaves them: one larger than a 64 KiB step,
// one empty, one small.
const std::vector<size_t> kArchivedSizes{70000, 0, 5000};

// Builds the archive and its records together: the start of each record is the sum of the sizes
// before it, which gives starts 0, 70000 and 70000 for sizes 70000, 0 and 5000. The empty record
// therefore shares its start with the one after it.
class ArchiveRestore : public WriterTest<> {
 protected:
  void SetUp() override {
    // The length must stay the sum of kArchivedSizes, or the last record would reach past the
    // archive.
    m_content = randomBytes(70000 + 5000, 3);
    testsupport::createImage(archive(), 0);
    testsupport::writeBytes(archive(), 0, m_content);
    uint64_t start = 0;
    for (size_t size : kArchivedSizes) {
      ARCHIVE_FILE_INFO& record = add(RESTORE_FROM_ARCHIVE_FILE);
      std::snprintf(record.archiveFileName, sizeof record.archiveFileName, "FAT0001.BIN");
      record.startPosition = start;
      record.fileSize = size;
      start += size;
    }
  }

  std::string archive() const { return m_work.file("FAT0001.BIN"); }
  // Cuts the expected bytes by the record's present start and size, so it is of use only while
  // those still describe a slice of m_content.
  Bytes archived(size_t index) const {
    const ARCHIVE_FILE_INFO& record = *(*m_list)[index];
    const auto begin = m_content.begin() + static_cast<ptrdiff_t>(record.startPosition);
    return Bytes(begin, begin + static_cast<ptrdiff_t>(record.fileSize));
  }

  Bytes m_content;
};

// The empty record takes the same path as the others: it must yield an existing, empty file, and a
// finished restore leaves the progress at 99, not 100, for it too.
TEST_F(ArchiveRestore, WritesEveryRecordByteForByte) {
  for (unsigned index = 0; index < kArchivedSizes.size(); ++index) {
    std::string path = output("file" + std::to_string(index));
    ASSERT_EQ(restore(index, path).code, 0u) << index;
    EXPECT_TRUE(fileBytes(path) == archived(index)) << "record " << index << " differs from its archived bytes";
    EXPECT_EQ(m_control.getRestoreProgress(), 99u);
  }
}

TEST_F(ArchiveRestore, AnEmptyPathWritesIntoTheWorkFolderAndTellsWhere) {
  // Record 2 starts at 70000, so this also shows that the restore seeks to the slice and does not
  // copy from the start of the archive.
  std::snprintf((*m_list)[2]->fileName, ARCHIVE_FILE_INFO::kNameCapacity, "%s", "DSC00042.JPG");
  // The path goes in empty and is filled in by restore, which is why it is a variable and not a
  // literal.
  std::string path;
  ASSERT_EQ(restore(2, path).code, 0u);
  EXPECT_EQ(path, folder() + "DSC00042.JPG");
  EXPECT_TRUE(fileBytes(path) == archived(2));
}

struct ArchiveFault {
  const char* label;
  // Gets both the record and the archive's path, so that a case can spoil either one before the
  // restore.
  std::function<void(ARCHIVE_FILE_INFO&, const std::string& archive)> damage;
  unsigned long code;
  unsigned long line;
};

void PrintTo(const ArchiveFault& fault, std::ostream* os) { *os << fault.label; }

class ArchiveFaults : public ArchiveRestore, public testing::WithParamInterface<ArchiveFault> {};

TEST_P(ArchiveFaults, FailBeforeAnOutputIsMade) {
  // A reference into the list that the restore reads, so the damage reaches it without the record
  // being stored again.
  ARCHIVE_FILE_INFO& record = *(*m_list)[0];
  GetParam().damage(record, archive());
  std::string path = output();
  const Raised raised = restore(0, path);
  EXPECT_EQ(raised.code, GetParam().code);
  EXPECT_EQ(raised.line, GetParam().line);
  EXPECT_FALSE(fs::exists(path));
}

// With the archive at 75000 bytes, the start past its end is 75001. The last case asks for
// 4294967296 bytes, the first size that no longer fits in 32 bits; cut to 32 bits it would be 0
// and look like an empty file.
INSTANTIATE_TEST_SUITE_P(
    Faults, ArchiveFaults,
    testing::Values(
        ArchiveFault{"archive_deleted", [](ARCHIVE_FILE_INFO&, const std::string& a) { fs::remove(a); },
                     ERROR_FILE_NOT_FOUND, 377},
        ArchiveFault{"no_archive_name", [](ARCHIVE_FILE_INFO& r, const std::string&) { r.archiveFileName[0] = 0; },
                     ERROR_INVALID_PARAMETER, 359},
        // The archive holds more than the file's size, but not all of its slice.
        ArchiveFault{"archive_cut_short",
                     [](ARCHIVE_FILE_INFO& r, const std::string& a) {
                       // The slice runs from 10 to 70010 and the archive is cut to 70009 bytes.
                       // That is more than the file's 70000, so a check of the size alone would
                       // pass; only start plus size shows the missing byte.
                       r.startPosition = 10;
                       fs::resize_file(a, r.startPosition + r.fileSize - 1);
                     },
                     ERROR_SEEK_ON_DEVICE, 385},
        ArchiveFault{"start_past_the_archive",
                     [](ARCHIVE_FILE_INFO& r, const std::string& a) { r.startPosition = fs::file_size(a) + 1; },
                     ERROR_SEEK_ON_DEVICE, 385},
        ArchiveFault{"four_gib", [](ARCHIVE_FILE_INFO& r, const std::string&) { r.fileSize = 1ull << 32; },
                     ERROR_SEEK_ON_DEVICE, 385}),
    [](const testing::TestParamInfo<ArchiveFault>& param) { return std::string(param.param.label); });

TEST_F(ArchiveRestore, AFullDestinationIsADiskFull) {
  testsupport::SmallDisk small(16384);
  REQUIRE_SMALL_DISK(small);
  std::string path = small.folder() + "big.jpg";
  // Record 0 is the largest, and its 70000 bytes have to exceed what the small disk can hold for
  // the error to occur.
  const Raised raised = restore(0, path);
  EXPECT_EQ(raised.code, ERROR_DISK_FULL);
  EXPECT_EQ(raised.line, 451u);
}

// A link planted where the output goes is not followed: what it points to stays as it was.
TEST_F(ArchiveRestore, NeverWritesThroughALink) {
  const std::string target = output("elsewhere");
  testsupport::createImage(target, 0);
  testsupport::writeBytes(target, 0, {1, 2, 3});
  std::string path = output("link.jpg");
  fs::create_symlink(target, path);
  // Which error it is does not matter here; the target's three bytes below are the real check.
  EXPECT_NE(restore(0, path).code, 0u);
  EXPECT_TRUE(fileBytes(target) == Bytes({1, 2, 3}));
}

// Code 0 does not by itself mean that a file was written: for a type the writer does not handle,
// the missing output is the only sign.
TEST_F(ArchiveRestore, AnUnknownRestoreTypeWritesNothingAndRaisesNothing) {
  (*m_list)[0]->restoreType = static_cast<E_RESTORE_TYPE>(7);
  std::string path = output();
  EXPECT_EQ(restore(0, path).code, 0u);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(ArchiveRestore, AnIndexPastTheListIsAnInvalidParameter) {
  std::string path = output();
  // The list holds three records, so index 3 is the first one out of range.
  const Raised raised = restore(static_cast<unsigned>(kArchivedSizes.size()), path);
  EXPECT_EQ(raised.code, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(raised.line, 73u);
}

}  // namespace
}  // namespace writertest
