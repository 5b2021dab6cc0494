// The error log's reports: their text in both modes, one file per second, in the user's state
// folder, and never through a link planted in the file's place.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/log/ErrorLog.h"
#include "common/QzSystemVersionInfo.h"
#include "platform/FileVersion.h"
#include "platform/OsVersion.h"
#include "tests/app/support/TestUser.h"
#include "tests/support/TextFile.h"

namespace fs = std::filesystem;

namespace {

// Builds reports from a fixed context, error and moment and compares them with the expected text,
// first as FormatReport returns them and then as Write leaves them in the user's state folder.
// Write takes its time from a clock passed to the log, so the tests decide which second a report
// falls in and so which file it goes to. Once the layout test has settled the text, the file tests
// use FormatReport itself for what they expect. The last part checks how the library versions
// shown in a report are collected from a controller.
constexpr unsigned long kScanFailed = 0xE0000001;

DLLVersionInfo library(const char* name, const char* version) {
  DLLVersionInfo info;
  std::strncpy(info.name, name, sizeof info.name - 1);
  std::strncpy(info.version, version, sizeof info.version - 1);
  return info;
}

// 2024-07-14 09:05:03 local time.
std::time_t aMoment(int second = 3) {
  // tm counts years from 1900 and months from 0, so 124 and 6 mean July 2024.
  std::tm local{};
  local.tm_year = 124;
  local.tm_mon = 6;
  local.tm_mday = 14;
  local.tm_hour = 9;
  local.tm_min = 5;
  local.tm_sec = second;
  // Lets mktime find out whether summer time applies; a fixed answer could move the hour away from
  // 9 in some time zones.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

class Log : public testing::Test {
 protected:
  std::string folder() const { return m_user.stateFolder() + "/halvomend/Log"; }

  // The program line: its file name and its version, none when it carries none.
  static std::string programLine() {
    platform::FileVersionInfo program = platform::programVersionInfo();
    // A program without a version has "-" here, while its line in the report leaves the place
    // empty; a library without one does show the dash.
    if (program.version == "-") program.version.clear();
    return " " + program.name + "   : " + program.version + "\n";
  }

  testsupport::TestUser m_user;
  // The two libraries cover both cases of the list: a name too long for its column with a version,
  // and a short one with none.
  ErrorLogContext m_context{
      "Halvomend", 'E', "7.45 GB", false, {library("libPelkCommon.so.1.0.0", "1.0.0"), library("Pelkjpg.so", "-")}};
  // The path has folders in it so that the operator's report can show that just the file name is
  // kept.
  QzIOException m_error{kScanFailed, "/src/app/wizard/VeskaroDlg.cpp", 1433};
};

}  // namespace

TEST_F(Log, TheReportOfThePartsLayout) {
  const std::string expected =
      "Halvomend\n"
      "\n\n--- Date ---\n"
      " Time : 2024/07/14 09:05:03\n"
      "\n\n--- System Info ---\n"
      " OS : " +
      platform::osDisplayName() +
      "\n"
      "\n\n--- Application Info ---\n" +
      programLine() +
      " libPelkCommon.so.1.0.0 : 1.0.0\n"
      " Pelkjpg.so         : -\n"
      "\n\n--- Drive Info ---\n"
      " Drive      : E\n"
      " Drive Size : 7.45 GB\n"
      "\n\n--- Error Info ---\n"
      " ErrorCode : -536870911\n"
      " ErrorStr  : " +
      std::string(m_error.toString()) +
      "\n"
      "\n";
  // The code is printed as a signed 32-bit number: 0xE0000001 is 3758096385, and less 4294967296
  // that gives -536870911.
  EXPECT_EQ(ErrorLog::FormatReport(m_context, ERRPART_SCAN, m_error, aMoment()), expected);
  ASSERT_EQ(QzSystemVersionInfo().getVersion(), E_OS_WIN8);  // the version the layer answers here

  m_context.operatorMode = true;
  const std::string operatorLines = " ErrorPart : 1000\n ErrorFile : VeskaroDlg.cpp\n ErrorLine : 1433\n\n";
  EXPECT_EQ(ErrorLog::FormatReport(m_context, ERRPART_SCAN, m_error, aMoment()),
            expected.substr(0, expected.size() - 1) + operatorLines);
}

TEST_F(Log, BeforeADriveIsChosenBothDriveLinesAreUnknown) {
  m_context.drive = 0;
  // A size left over from an earlier drive must not be shown when no drive is chosen.
  m_context.driveSize = "stale";
  m_context.libraries.clear();
  const std::string report = ErrorLog::FormatReport(m_context, ERRPART_ABOUT, QzIOException(5), aMoment());
  // With no libraries the program line is followed directly by the next heading, with no empty
  // list between them.
  EXPECT_NE(report.find("--- Application Info ---\n" + programLine() +
                        "\n\n--- Drive Info ---\n"
                        " Drive      : Unknown\n Drive Size : Unknown\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(" ErrorCode : 5\n"), std::string::npos);
}

TEST_F(Log, ReportsOfOneSecondShareAFileAndTheNextSecondStartsAnother) {
  std::time_t now = aMoment();
  // The clock reads the variable by reference, so adding a second below moves the log's time too.
  const ErrorLog log([&] { return now; });
  log.Write(m_context, ERRPART_SAVE, m_error);
  log.Write(m_context, ERRPART_PREVIEW, m_error);
  now += 1;
  log.Write(m_context, ERRPART_SAVE, m_error);

  const std::string first = folder() + "/PELK_20240714090503.log";
  const std::string second = folder() + "/PELK_20240714090504.log";
  const std::string report = ErrorLog::FormatReport(m_context, ERRPART_SAVE, m_error, aMoment());
  // The second report is appended to the first, and neither replaces it nor gets a file of its
  // own, though their error parts differ.
  EXPECT_EQ(testsupport::readTextFile(first), report + report);
  EXPECT_EQ(testsupport::readTextFile(second), ErrorLog::FormatReport(m_context, ERRPART_SAVE, m_error, aMoment(4)));
  // Two files for three reports, and nothing else left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 2);

  // The user's, and no one else may read it.
  for (const std::string& path : {first, folder(), m_user.stateFolder() + "/halvomend"})
    EXPECT_EQ(testsupport::TestUser::ownerOf(path), m_user.uid()) << path;
  EXPECT_EQ(fs::status(first).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // The folder is closed to others as well, so not even the names of the reports can be listed.
  EXPECT_EQ(fs::status(folder()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(Log, APlantedLinkIsRefusedAndItsTargetUntouched) {
  const std::string target = m_user.root().string() + "/target";
  std::ofstream(target) << "untouched";
  fs::create_directories(folder());
  // The file's name follows from the time alone, so the link can be put there before the report is
  // written.
  fs::create_symlink(target, folder() + "/PELK_20240714090503.log");
  const ErrorLog log([] { return aMoment(); });
  // A report that cannot be written must not throw either, as the caller is already dealing with
  // an error.
  log.Write(m_context, ERRPART_SAVE, m_error);
  EXPECT_EQ(testsupport::readTextFile(target), "untouched");

  // Nor does a link in place of the folder lead elsewhere.
  const std::string elsewhere = m_user.usersFolder("elsewhere");
  fs::remove_all(folder());
  fs::create_directory_symlink(elsewhere, folder());
  log.Write(m_context, ERRPART_SAVE, m_error);
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

namespace {

// A controller whose version list is scripted; nothing else of it is used.
class VersionListController : public TandrelControllerInterface {
 public:
  // Holds one library, so that a list that was passed on can be told from one that failed.
  explicit VersionListController(bool fails) : m_fails(fails) { m_list.push_back(library("PelkCommon.DLL", "1.0.0")); }
  std::vector<DLLVersionInfo>* getDLLVersionList() override {
    // Stands for a controller that cannot tell its versions; the list is filled even then, so an
    // empty result comes from the exception.
    if (m_fails) throw QzIOException(8);
    return &m_list;
  }
  void setOperatorMode(int) override {}
  void rescue(char, int) override {}
  unsigned long getRescueProgress() override { return 0; }
  void cancel() override {}
  unsigned int getNumberOfRescueFiles() const override { return 0; }
  std::shared_ptr<ARCHIVE_FILE_INFO> getArchiveFileInfo(unsigned int) const override { return nullptr; }
  uint64_t getRescueTime(char) override { return 0; }
  void saveFile(unsigned int, char*, int) override {}
  void restoreFile(unsigned int, char*, int) override {}
  unsigned long getRestoreFileProgress() override { return 0; }
  void getRestoreFileName(unsigned int, char*) override {}
  int IsAvchdStreamFile(unsigned int, const char*) const override { return 0; }
  void restoreAvchd(const std::string&, const std::shared_ptr<std::vector<std::string>>&) override {}
  void getRestoreAvchdProgress(unsigned long&, unsigned long&, unsigned long&) override {}
  void cancelRestoreAvchd() override {}
  const char* getArchiveFolder() const override { return ""; }

 private:
  bool m_fails;
  std::vector<DLLVersionInfo> m_list;
};

}  // namespace

// Reading the versions is part of reporting an error, so GetDllVersionList keeps the controller's
// exception to itself and answers an empty list, with which a report can still be made.
TEST(LogVersions, AFailingVersionListGivesNoLibraryLines) {
  VersionListController working(false);
  ASSERT_EQ(GetDllVersionList(working).size(), 1u);
  EXPECT_STREQ(GetDllVersionList(working)[0].name, "PelkCommon.DLL");
  VersionListController failing(true);
  EXPECT_TRUE(GetDllVersionList(failing).empty());
}
