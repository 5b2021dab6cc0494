// The save loop of step 6 in real folders: the names files get, the multi-picture folders, the
// boundary of the save on the worker, a destination that fills up, aborts, and the AVCHD rebuild.
#include <sys/stat.h>

#include <QAbstractButton>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "app/ui/QtAccess.h"
#include "app/ui/WaitCursor.h"
#include "app/wizard/SaveNaming.h"
#include "tests/app/wizard/WizardFixture.h"
#include "tests/support/SmallDisk.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;

using Ids = std::vector<unsigned>;

struct NamingCase {
  std::string shown;
  bool avchd;
  std::string saved;  // relative to the numbered folder
};

// Each case in a fresh folder, after the cases before it of its group: their names are taken.
TEST(SaveNaming, NamesFollowTheRulesInOrder) {
  TempDir dir;
  const std::string target = dir.file("0001");
  fs::create_directory(target);
  // A path of 259 bytes is kept, one of 260 is not; a name of 86 Japanese characters has 262 bytes.
  const std::string longBase(259 - target.size() - 1 - 4, 'L');
  const std::string tooLong = longBase + "L";
  const std::string japanese = [] {
    std::string text;
    for (int i = 0; i < 86; ++i) text += "写";
    return text;
  }();
  const std::vector<std::vector<NamingCase>> groups = {
      {{"IMG.JPG", true, "IMG.JPG"},
       {"IMG.JPG", true, "00000001.JPG"},
       {"IMG.JPG", true, "00000002.JPG"},
       {".JPG", true, "00000003.JPG"},
       {".jpeg", true, "00000004"},
       {".jpg", true, "00000005.jpg"},
       {"PRIVATE", true, "00000006"},
       {"mpo", true, "00000007"},
       {"PRIVATE", false, "PRIVATE"}},
      {{"..", true, "00000001."},
       {".", true, "00000002."},
       {"../../etc/passwd", true, "00000003"},
       {"/tmp/abs.jpg", true, "00000004.jpg"},
       {"a\\b.jpg", true, "00000005.jpg"},
       {"bell\a.jpg", true, "00000006.jpg"},
       {"tab.j\tg", true, "00000007"},
       {longBase + ".JPG", true, longBase + ".JPG"},
       {tooLong + ".JPG", true, "00000008.JPG"},
       {japanese + ".JPG", true, "00000009.JPG"},
       {"Ünïcode 写真.jpg", true, "Ünïcode 写真.jpg"}},
  };
  for (const auto& group : groups) {
    fs::remove_all(target);
    fs::create_directory(target);
    SaveNaming naming(target, true);
    bool avchd = true;
    for (const NamingCase& test : group) {
      SCOPED_TRACE(test.shown);
      if (test.avchd != avchd) naming = SaveNaming(target, avchd = test.avchd);
      const std::string path = naming.PathFor(test.shown);
      EXPECT_EQ(path, target + "/" + test.saved);
      std::ofstream(path).put('x');
      EXPECT_TRUE(fs::exists(target + "/" + test.saved));
    }
  }
  EXPECT_EQ(fs::directory_iterator(dir.path())->path(), target) << "nothing outside the numbered folder";
}

// 3,901 multi-picture files to a folder: the first and the 3,901st in MPO/100, the 3,902nd first in
// MPO/101; the counter of numbered names goes on through them.
TEST(SaveNaming, MultiPictureFilesGoIntoFoldersOfTheirOwn) {
  TempDir dir;
  const std::string target = dir.file("0001");
  fs::create_directory(target);
  SaveNaming naming(target, true);
  std::vector<std::string> paths;
  for (int i = 0; i < 3902; ++i) paths.push_back(naming.PathFor("DSCF0001.MPO"));
  EXPECT_EQ(paths[0], target + "/MPO/100/TQV00100.MPO");
  EXPECT_EQ(paths[3900], target + "/MPO/100/TQV04000.MPO");
  EXPECT_EQ(paths[3901], target + "/MPO/101/TQV00100.MPO");
  EXPECT_TRUE(fs::is_directory(target + "/MPO/101"));
  EXPECT_EQ(naming.MpoCount(), 3902);
  EXPECT_EQ(naming.PathFor(".MPO"), target + "/MPO/101/TQV00101.MPO");
  EXPECT_EQ(naming.PathFor(".jpg"), target + "/00000002.jpg");
}

class SaveLoopTest : public WizardTest {
 protected:
  // Scans the scripted files and saves the ticked ones (all) into the destination.
  void Save(const std::string& folder = "") {
    ScanToResults();
    Wizard().OnNext();
    ASSERT_EQ(Wizard().m_nStep, STEP_DESTINATION);
    EnterDestination(folder.empty() ? files.file("Pictures") : folder, "PELK");
    Wizard().OnNext();
  }
  std::string Target() const { return files.file("Pictures") + "/PELK/0001"; }
};

TEST_F(SaveLoopTest, FilesAreSavedIntoTheNextNumberedFolderForTheUser) {
  fs::create_directories(files.file("Pictures") + "/PELK/0001");
  controller.AddRecord("A.JPG", 10);
  controller.AddRecord("B.JPG", 20, "Long name.jpeg");
  controller.AddRecord("A.JPG", 30);
  Save();
  ASSERT_EQ(Wizard().m_nStep, STEP_FINISH);
  EXPECT_EQ(Wizard().m_nResult, RESULT_SAVED);
  const std::string target = files.file("Pictures") + "/PELK/0002";
  EXPECT_EQ(Wizard().m_strSavedFolder, target);
  EXPECT_EQ(fs::file_size(target + "/A.JPG"), 10u);
  EXPECT_EQ(fs::file_size(target + "/Long name.jpeg"), 20u);
  EXPECT_EQ(fs::file_size(target + "/00000001.JPG"), 30u);
  for (const char* name : {"", "/A.JPG", "/00000001.JPG"}) EXPECT_EQ(TestUser::ownerOf(target + name), user.uid()) << name;
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(Wizard().m_page6.m_progress.GetPos(), 40);  // AVCHD salvage on, no stream among the files
}

// The long names a damaged card holds, with folders, ".." and control bytes, pass through the result
// page into the save: every file is written into the numbered folder itself, and nowhere else.
TEST_F(SaveLoopTest, NamesFromTheCardNeverLeadOutOfTheNumberedFolder) {
  const std::vector<std::string> names = {"../../escape.jpg", "/etc/passwd", "..", ".", "bell\a.jpg", "DCIM/../../up.jpg"};
  for (size_t i = 0; i < names.size(); ++i) controller.AddRecord("FILE" + std::to_string(i) + ".JPG", 10 + i, names[i]);
  Save();
  ASSERT_EQ(Wizard().m_nStep, STEP_FINISH);
  EXPECT_EQ(Wizard().m_nResult, RESULT_SAVED);
  ASSERT_EQ(controller.saved.size(), names.size());
  for (const auto& [index, path] : controller.saved) {
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(Target())) << path;
    EXPECT_EQ(fs::file_size(path), 10 + index) << path;
  }
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(files.path()), {}), 3 + long(names.size()))
      << "Pictures, PELK, 0001 and the saved files only";
  EXPECT_TRUE(boxes.shown.empty());
}

// Up to 5 MiB a file is written while the loop waits; a byte more and it is written on the worker,
// polled to 100 with the wait cursor shown.
TEST_F(SaveLoopTest, LargeFilesAreSavedOnTheWorker) {
  SetSetting("Menu Display Mode", 0);  // no restores for thumbnails during the scan
  controller.AddRecord("SMALL.JPG", 5242880);
  controller.AddRecord("LARGE.JPG", 5242881);
  bool waitCursorWhilePolled = false;
  controller.onCall = [&](const std::string& call) {
    if (call == "getRestoreFileProgress") waitCursorWhilePolled = ui::IsWaitCursorOn();
  };
  Save();
  EXPECT_EQ(controller.CountCalls("saveFile"), 1);
  EXPECT_EQ(controller.CountCalls("saveFile async"), 1);
  EXPECT_EQ(controller.CountCalls("getRestoreFileProgress"), 3);
  EXPECT_TRUE(waitCursorWhilePolled);
  EXPECT_FALSE(ui::IsWaitCursorOn());
  EXPECT_EQ(fs::file_size(Target() + "/LARGE.JPG"), 5242881u);
  EXPECT_EQ(Wizard().m_nResult, RESULT_SAVED);
}

// The destination fills up (another program writes there) after the checks: the second file fails
// with 112, 10224 is shown, the result is 4 and the first file stays.
TEST_F(SaveLoopTest, AFullDestinationEndsTheSave) {
  SmallDisk disk(256 * 1024);
  REQUIRE_SMALL_DISK(disk);
  controller.AddRecord("ONE.JPG", 40 * 1024);
  controller.AddRecord("TWO.JPG", 40 * 1024);
  controller.AddRecord("THREE.JPG", 40 * 1024);
  controller.onCall = [&](const std::string& call) {
    if (call == "saveFile" && controller.CountCalls("saveFile") == 1) {
      std::ofstream filler(disk.file("filler"), std::ios::binary);
      const std::string chunk(4096, 'f');
      while (filler.write(chunk.data(), std::streamsize(chunk.size())) && filler.flush()) {
      }
    }
  };
  Save(disk.path().string());
  ASSERT_EQ(Wizard().m_nStep, STEP_FINISH);
  EXPECT_EQ(Wizard().m_nResult, RESULT_SAVE_ERROR_PARTIAL);
  EXPECT_EQ(boxes.Ids(), Ids{10224});
  EXPECT_EQ(boxes.shown[0].type, ui::MB_ICONERROR);
  EXPECT_EQ(controller.saved.size(), 1u);
  EXPECT_TRUE(fs::exists(disk.file("PELK/0001/ONE.JPG")));
  EXPECT_FALSE(fs::exists(disk.file("PELK/0001/TWO.JPG")));
  EXPECT_EQ(controller.CountCalls("saveFile"), 2);  // nothing after the failure
}

TEST_F(SaveLoopTest, AFailureAtTheFirstFileIsASaveError) {
  SetSetting("Operator Mode", 1);
  controller.AddRecord("ONE.JPG", 10);
  controller.FailAt("saveFile", 1, 5);
  Save();
  EXPECT_EQ(Wizard().m_nResult, RESULT_SAVE_ERROR);
  EXPECT_EQ(boxes.Ids(), Ids{10211});
  EXPECT_NE(ErrorLogText().find("ErrorPart : 1300"), std::string::npos);
}

// An abort asked for before the save began: nothing is saved and the run counts as cancelled.
TEST_F(SaveLoopTest, AnAbortBeforeTheFirstFileCancels) {
  controller.AddRecord("A.JPG", 10);
  ScanToResults();
  Wizard().OnNext();
  EnterDestination(files.file("Pictures"), "PELK");
  Wizard().m_bAbortSave = 1;
  Wizard().OnNext();
  EXPECT_EQ(Wizard().m_nStep, STEP_FINISH);
  EXPECT_EQ(Wizard().m_nResult, RESULT_CANCELLED);
  EXPECT_EQ(boxes.Ids(), Ids{10215});
  EXPECT_TRUE(controller.saved.empty());
  EXPECT_TRUE(fs::is_directory(Target()));  // the numbered folder was made all the same
  EXPECT_EQ(Wizard().m_bAbortSave, 0);
}

// Cancel pressed during the first file's save is handled by the loop's pump before the second
// file's save, and stops the loop before the third: aborted, with what was saved.
TEST_F(SaveLoopTest, CancelWhileSavingAbortsAfterTheFilesSaved) {
  for (const char* name : {"A.JPG", "B.JPG", "C.JPG"}) controller.AddRecord(name, 10);
  auto* cancel = qobject_cast<QAbstractButton*>(ui::ItemWidgetOf(Wizard(), IDC_CANCEL_CLOSE));
  controller.onCall = [&](const std::string& call) {
    if (call == "saveFile" && controller.CountCalls("saveFile") == 0) QTimer::singleShot(0, cancel, &QAbstractButton::click);
  };
  Save();
  EXPECT_EQ(Wizard().m_nStep, STEP_FINISH);
  EXPECT_EQ(Wizard().m_nResult, RESULT_ABORTED_PARTIAL);
  EXPECT_EQ(boxes.Ids(), Ids{10215});
  EXPECT_EQ(controller.saved.size(), 2u);
  EXPECT_EQ(Wizard().m_bAbortSave, 0);
  EXPECT_FALSE(ui::IsWaitCursorOn());
  EXPECT_TRUE(Wizard().IsItemEnabled(IDC_CANCEL_CLOSE));
}

// With AVCHD salvage the streams are not counted until their folder tree is rebuilt below the
// numbered folder; the finish page hears of the special folders.
TEST_F(SaveLoopTest, StreamsGetTheirAvchdFolderRebuilt) {
  controller.AddRecord("00000.MTS", 100);
  controller.AddRecord("00001.MTS", 100);
  controller.AddRecord("P.JPG", 100);
  controller.avchdPolls = {{50, 0, 0}, {100, 1, 50}, {100, 2, 100}};
  std::vector<int> bars;
  controller.onCall = [&](const std::string& call) {
    if (call == "getRestoreAvchdProgress") bars.push_back(Wizard().m_page6.m_progress.GetPos());
  };
  ScanToResults();
  Wizard().OnNext();
  EnterDestination(files.file("Pictures"), "PELK");
  Wizard().m_bAbortSave = 0;
  int special = 0;
  const int saved = Wizard().SaveSelectedFiles({0, 1, 2}, &special, {0, 1, 2});
  EXPECT_EQ(saved, 3);
  EXPECT_EQ(special, 1);
  EXPECT_EQ(controller.avchdFolder, Target());
  EXPECT_EQ(controller.avchdStreams, (std::vector<std::string>{Target() + "/00000.MTS", Target() + "/00001.MTS"}));
  EXPECT_EQ(bars, (std::vector<int>{40, 60, 90}));
  EXPECT_EQ(Wizard().m_page6.m_progress.GetPos(), 100);
}

TEST_F(SaveLoopTest, AFailedRebuildKeepsTheResultAndDropsTheStreams) {
  controller.AddRecord("00000.MTS", 100);
  controller.AddRecord("P.JPG", 100);
  controller.FailAt("getRestoreAvchdProgress", 1, 112);
  Save();
  EXPECT_EQ(Wizard().m_nResult, RESULT_SAVED);
  EXPECT_EQ(boxes.Ids(), Ids{10238});
}

}  // namespace
}  // namespace testsupport
