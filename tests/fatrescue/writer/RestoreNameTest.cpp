// The names under which found files are restored into the work folder: their own base name and
// extension, never a folder part of a name from the card, never one of the work archives' names.
#include <gtest/gtest.h>

#include <string>

#include "platform/ErrorCodes.h"
#include "tests/fatrescue/writer/WriterHarness.h"

namespace writertest {
namespace {

// Checks how a name found on the card becomes a path in the work folder. Each case lists one
// record under the raw name, asks the control for the path of record 0 and compares it with the
// folder plus the expected name. A second fixture, without parameters, covers the calls that have
// to raise an error: an index with no record behind it, and a path that does not fit the caller's
// buffer.
struct NameCase {
  const char* label;
  const char* fileName;
  const char* restoreName;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class RestoreName : public WriterTest<testing::TestWithParam<NameCase>> {};

TEST_P(RestoreName, IsTheFileOwnNameInTheWorkFolder) {
  add(RESTORE_FROM_SECTOR, GetParam().fileName);
  char name[ArchiveFileControl::kPathCapacity] = {};
  m_control.getRestoreFileName(0, name);
  // The whole path is compared, so a folder part that slipped through from the card's name would
  // fail the case.
  EXPECT_EQ(std::string(name), folder() + GetParam().restoreName);
}

// Folder parts go first, with either slash, so "sub/FAT0001.BIN" still meets the archive check and
// gains its "~", and "DCIM/" ends up like an empty name. That check ignores case but wants the
// exact number: FAT0002.BIN stays as it is. A missing base becomes PELKWORK, and ".." becomes "__"
// so that it cannot mean the parent folder.
INSTANTIATE_TEST_SUITE_P(
    Names, RestoreName,
    testing::Values(NameCase{"short_name", "DSC00042.JPG", "DSC00042.JPG"},
                    NameCase{"long_name", "Holiday at the sea.jpeg", "Holiday at the sea.jpeg"},
                    NameCase{"no_extension", "README", "README"},
                    NameCase{"trailing_blanks", "IMG    .JPG ", "IMG.JPG"},
                    NameCase{"no_base", ".DAT", "PELKWORK.DAT"},
                    NameCase{"empty", "", "PELKWORK.BIN"},
                    NameCase{"fat_archive", "fat0001.bin", "~fat0001.bin"},
                    NameCase{"carving_archive", "FILE0001.BIN", "~FILE0001.BIN"},
                    NameCase{"avchd_archive", "Avchd0001.Bin", "~Avchd0001.Bin"},
                    NameCase{"another_archive_number", "FAT0002.BIN", "FAT0002.BIN"},
                    NameCase{"archive_behind_a_folder", "sub/FAT0001.BIN", "~FAT0001.BIN"},
                    NameCase{"parent_folders", "../../etc/passwd", "passwd"},
                    NameCase{"windows_path", "C:\\DCIM\\..\\100CANON\\IMG_0001.JPG", "IMG_0001.JPG"},
                    NameCase{"parent_folder_alone", "..", "__"},
                    NameCase{"folder_alone", "DCIM/", "PELKWORK.BIN"}),
    [](const testing::TestParamInfo<NameCase>& param) { return std::string(param.param.label); });

class RestoreNameErrors : public WriterTest<> {};

TEST_F(RestoreNameErrors, AnIndexPastTheListIsAnInvalidParameter) {
  char name[ArchiveFileControl::kPathCapacity] = {};
  const Raised withoutRecords = raisedBy([&] { m_control.getRestoreFileName(0, name); });
  EXPECT_EQ(withoutRecords.code, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(withoutRecords.line, 215u);
  EXPECT_EQ(withoutRecords.file, "ArchiveFileControl.cpp");
  // A control that was never given a list has to answer with the same code as one whose list is
  // empty.
  ArchiveFileControl withoutList;
  EXPECT_EQ(raisedBy([&] { withoutList.getRestoreFileName(0, name); }).code, ERROR_INVALID_PARAMETER);
}

// A path cut to fit would name another file, perhaps in another folder.
TEST_F(RestoreNameErrors, APathTooLongForTheBufferIsRefusedNotCut) {
  add(RESTORE_FROM_SECTOR, "PICTURE.JPG");
  // The folder takes kPathCapacity - 8 characters and would fit alone; the 11 of PICTURE.JPG bring
  // the path to kPathCapacity + 3.
  const std::string deep = "/" + std::string(ArchiveFileControl::kPathCapacity - 10, 'd') + "/";
  m_control.setTempFolder(deep.c_str());
  // The marker text shows that a refused call writes nothing into the buffer, not even a shortened
  // path.
  char name[ArchiveFileControl::kPathCapacity] = "untouched";
  EXPECT_EQ(raisedBy([&] { m_control.getRestoreFileName(0, name); }).code, ERROR_FILENAME_EXCED_RANGE);
  EXPECT_STREQ(name, "untouched");
}

}  // namespace
}  // namespace writertest
