// The wizard's steps: what Next, Back, Cancel, the close box and the keys do at each step, with the
// checks and messages on the way, on the stand-in texts with a scripted controller and drives.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "app/pages/FormatByteSize.h"
#include "app/settings/Registry.h"
#include "app/ui/Menu.h"
#include "app/ui/MessageLoop.h"
#include "app/ui/QtAccess.h"
#include "tests/app/pages/ScriptedDrives.h"
#include "tests/app/support/ModalScript.h"
#include "tests/app/wizard/WizardFixture.h"
#include "tests/support/Command.h"
#include "tests/support/MountNamespace.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SmallDisk.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;

using Ids = std::vector<unsigned>;
constexpr uint64_t k256MiB = 268435456;

// A file of that many bytes, to fill a small disk.
void Fill(const std::string& path, uint64_t bytes) {
  std::ofstream file(path, std::ios::binary);
  const std::string chunk(4096, 'x');
  for (uint64_t left = bytes; left > 0; left -= std::min<uint64_t>(left, chunk.size()))
    file.write(chunk.data(), std::streamsize(std::min<uint64_t>(left, chunk.size())));
}

using TransitionsTest = WizardTest;

TEST_F(TransitionsTest, NextAndBackWalkTheFirstSteps) {
  CVeskaroDlg& wizard = Wizard();
  EXPECT_EQ(wizard.m_nStep, STEP_WELCOME);
  EXPECT_FALSE(wizard.IsItemEnabled(IDC_BACK));
  EXPECT_EQ(wizard.GetDlgItemText(IDC_NEXT), "Next >");
  EXPECT_EQ(wizard.GetDlgItemText(IDC_CANCEL_CLOSE), "Cancel");
  EXPECT_EQ(wizard.m_strCaption, "Halvomend");

  wizard.OnNext();
  EXPECT_EQ(wizard.m_nStep, STEP_DRIVE);
  EXPECT_TRUE(wizard.IsItemEnabled(IDC_BACK));
  EXPECT_TRUE(wizard.m_page2.IsWindowVisible());
  EXPECT_FALSE(wizard.m_page1.IsWindowVisible());
  wizard.OnBack();
  EXPECT_EQ(wizard.m_nStep, STEP_WELCOME);
  EXPECT_TRUE(wizard.m_page1.IsWindowVisible());

  StartAt(STEP_CONFIRM);
  EXPECT_EQ(wizard.GetDlgItemText(IDC_NEXT), "Start");
  wizard.OnBack();
  EXPECT_EQ(wizard.m_nStep, STEP_DRIVE);
  EXPECT_TRUE(boxes.shown.empty());
}

// Without a drive the drive page leaves Next disabled; pressed all the same, it warns and stays.
TEST_F(TransitionsTest, NextOnTheDrivePageWithoutADriveWarns) {
  ScriptedDrives none;
  Wizard().m_page2.SetDriveCatalog(none);
  Wizard().OnNext();
  ASSERT_EQ(Wizard().m_nStep, STEP_DRIVE);
  EXPECT_FALSE(Wizard().IsItemEnabled(IDC_NEXT));
  Wizard().OnNext();
  EXPECT_EQ(Wizard().m_nStep, STEP_DRIVE);
  EXPECT_EQ(Wizard().m_chDrive, 0);
  EXPECT_EQ(boxes.Ids(), Ids{10216});
  EXPECT_EQ(boxes.shown[0].type, ui::MB_ICONWARNING);
  EXPECT_EQ(boxes.shown[0].caption, "Halvomend");
  EXPECT_TRUE(boxes.shown[0].owned);
  EXPECT_EQ(controller.CountCalls("getRescueTime"), 0);
}

// The card chosen on the drive page is the one the confirmation page shows, with its capacity and
// the controller's estimate; a drive whose capacity cannot be read is refused with 10221, and the
// list is made anew.
TEST_F(TransitionsTest, TheDrivePageHandsTheChosenCardToTheConfirmation) {
  const uint64_t capacity = 64ull << 20;
  ScriptedDrives drives({{'E', DriveKind::Removable, "CARD (E:)", capacity}, {'F', DriveKind::Removable, "", 0, 21}});
  Wizard().m_page2.SetDriveCatalog(drives);
  controller.rescueSeconds = 3725;
  Wizard().OnNext();
  ASSERT_EQ(Wizard().m_nStep, STEP_DRIVE);
  EXPECT_TRUE(Wizard().IsItemEnabled(IDC_NEXT));
  Wizard().OnNext();
  ASSERT_EQ(Wizard().m_nStep, STEP_CONFIRM);
  EXPECT_EQ(Wizard().m_chDrive, 'E');
  EXPECT_EQ(Wizard().m_strTimeLow, "62 min 05 s");
  EXPECT_EQ(Wizard().m_strTimeHigh, "124 min 10 s");
  EXPECT_EQ(Wizard().m_strDriveSize, FormatByteSize(capacity));
  EXPECT_TRUE(Wizard().m_page3.IsWindowVisible());
  EXPECT_TRUE(Wizard().IsItemEnabled(IDC_BACK));
  EXPECT_TRUE(boxes.shown.empty());

  Wizard().OnBack();
  ASSERT_EQ(Wizard().m_nStep, STEP_DRIVE);
  const int listings = drives.m_nListings;
  Wizard().m_page2.m_list.SelectItem(1);
  Wizard().OnNext();
  EXPECT_EQ(Wizard().m_nStep, STEP_DRIVE);
  EXPECT_EQ(boxes.Ids(), Ids{10221});
  EXPECT_EQ(boxes.shown[0].type, ui::MB_ICONWARNING);
  EXPECT_GT(drives.m_nListings, listings);
}

// The temporary folder's disk is checked before each of the first three steps: exactly 256 MiB
// free is enough, a page less is not, and the wizard then ends on the finish page.
TEST_F(TransitionsTest, TooLittleTemporarySpaceEndsOnTheFinishPage) {
  for (int step : {STEP_WELCOME, STEP_DRIVE, STEP_CONFIRM}) {
    SCOPED_TRACE(step);
    SmallDisk disk(k256MiB);
    REQUIRE_SMALL_DISK(disk);
    ScopedEnvironment environment;
    environment.set("TMPDIR", disk.folder());
    boxes.shown.clear();
    StartAt(step);
    EXPECT_TRUE(Wizard().CheckTempDriveSpace());
    Fill(disk.file("filler"), 4096);
    Wizard().OnNext();
    EXPECT_EQ(Wizard().m_nStep, STEP_FINISH);
    EXPECT_EQ(Wizard().m_nResult, RESULT_NONE);
    EXPECT_EQ(boxes.Ids(), Ids{10226});
    EXPECT_EQ(boxes.shown[0].type, ui::MB_ICONERROR);
    EXPECT_FALSE(Wizard().IsItemVisible(IDC_NEXT));
    EXPECT_EQ(Wizard().GetDlgItemText(IDC_CANCEL_CLOSE), "Close");
    EXPECT_EQ(controller.CountCalls("rescue"), 0);
  }
}

TEST_F(TransitionsTest, TheConfirmationPageStartsTheScanWithOrWithoutAvchd) {
  controller.AddRecord("IMG_0001.JPG", 1000);
  StartAt(STEP_CONFIRM);
  Wizard().m_page3.CheckDlgButton(CWizardPage3::kSkipAvchdCheck, ui::BST_CHECKED);
  Wizard().OnNext();
  EXPECT_EQ(controller.rescuedDrive, 'E');
  EXPECT_EQ(controller.rescuedAvchd, 0);
  EXPECT_EQ(Wizard().m_nStep, STEP_RESULTS);
  EXPECT_FALSE(Wizard().IsItemEnabled(IDC_BACK));
  EXPECT_TRUE(Wizard().IsItemEnabled(IDC_NEXT));
  EXPECT_TRUE(Wizard().GetMenu()->IsEnabled(ID_MENU_ABOUT));

  Wizard().m_page3.CheckDlgButton(CWizardPage3::kSkipAvchdCheck, ui::BST_UNCHECKED);
  StartAt(STEP_CONFIRM);
  Wizard().OnNext();
  EXPECT_EQ(controller.rescuedAvchd, 1);
  EXPECT_TRUE(boxes.shown.empty());
}

// A scan that finds nothing ends on the finish page without a message; one that fails shows 10202
// there, also after it had listed files.
TEST_F(TransitionsTest, AScanThatListsNothingOrFailsEndsOnTheFinishPage) {
  StartAt(STEP_CONFIRM);
  Wizard().OnNext();
  EXPECT_EQ(Wizard().m_nStep, STEP_FINISH);
  EXPECT_EQ(Wizard().m_nResult, RESULT_NONE);
  EXPECT_TRUE(boxes.shown.empty());

  controller.AddRecord("A.JPG", 10);
  controller.AddRecord("B.JPG", 10);
  controller.polls = {{1, 30}, {0, 40}, {1, 50}};
  controller.FailAt("getRescueProgress", 3, 21);
  StartAt(STEP_CONFIRM);
  Wizard().OnNext();
  EXPECT_EQ(Wizard().m_nStep, STEP_FINISH);
  EXPECT_EQ(Wizard().m_nResult, RESULT_NONE);
  EXPECT_EQ(boxes.Ids(), Ids{10202});
  EXPECT_EQ(boxes.shown[0].type, ui::MB_ICONERROR);
  EXPECT_TRUE(Wizard().GetMenu()->IsEnabled(ID_MENU_EXIT));
}

TEST_F(TransitionsTest, TheResultPageAsksBeforeFinishingWithNothingTicked) {
  controller.AddRecord("A.JPG", 10);
  ScanToResults();
  Wizard().m_page5.ClearResults();  // no row ticked
  boxes.answers = {ui::IDNO};
  Wizard().OnNext();
  EXPECT_EQ(Wizard().m_nStep, STEP_RESULTS);
  EXPECT_EQ(boxes.Ids(), Ids{10218});
  EXPECT_EQ(boxes.shown[0].type, ui::MB_ICONWARNING | ui::MB_YESNO);
  Wizard().OnNext();  // Yes
  EXPECT_EQ(Wizard().m_nStep, STEP_FINISH);
  EXPECT_EQ(Wizard().m_nResult, RESULT_CANCELLED);
}

TEST_F(TransitionsTest, TickedRowsLeadToTheDestinationAndBack) {
  controller.AddRecord("A.JPG", 10);
  ScanToResults();
  Wizard().OnNext();
  EXPECT_EQ(Wizard().m_nStep, STEP_DESTINATION);
  EXPECT_EQ(Wizard().m_page6.GetDestinationFolder(), files.file("Pictures"));
  EXPECT_EQ(Wizard().m_page6.GetFolderName(), "PELK");
  EXPECT_EQ(Wizard().GetDlgItemText(IDC_NEXT), "Save");
  EXPECT_TRUE(Wizard().IsItemEnabled(IDC_BACK));
  Wizard().OnBack();
  EXPECT_EQ(Wizard().m_nStep, STEP_RESULTS);
  EXPECT_TRUE(boxes.shown.empty());
}

// In time mode the scan and the save each end with a box of the time they took, in days, hours,
// minutes and seconds.
TEST_F(TransitionsTest, TimeModeTellsHowLongTheScanAndTheSaveTook) {
  SetSetting("Time Mode", 1);
  controller.AddRecord("A.JPG", 10);
  ScanToResults();
  Wizard().OnNext();
  EnterDestination(files.file("Pictures"), "PELK");
  Wizard().OnNext();
  ASSERT_EQ(Wizard().m_nStep, STEP_FINISH);
  ASSERT_EQ(boxes.shown.size(), 2u);
  for (const ShownBox& box : boxes.shown) {
    EXPECT_EQ(box.caption, "処理時間");
    EXPECT_EQ(box.type, ui::MB_OK);
    EXPECT_TRUE(box.owned);
    EXPECT_TRUE(box.text == "00日 00時 00分 00秒" || box.text == "00日 00時 00分 01秒") << box.text;
  }
}

// Cancel on the result and destination pages asks first; No stays, Yes ends the run.
TEST_F(TransitionsTest, CancelOnTheResultsAndDestinationAsks) {
  controller.AddRecord("A.JPG", 10);
  for (int step : {STEP_RESULTS, STEP_DESTINATION}) {
    SCOPED_TRACE(step);
    boxes.shown.clear();
    ScanToResults();
    if (step == STEP_DESTINATION) Wizard().OnNext();
    boxes.answers = {ui::IDNO};
    Wizard().OnCancelOrClose();
    EXPECT_EQ(Wizard().m_nStep, step);
    Wizard().OnClose();  // the close box, answered Yes
    EXPECT_EQ(Wizard().m_nStep, STEP_FINISH);
    EXPECT_EQ(Wizard().m_nResult, RESULT_CANCELLED);
    EXPECT_EQ(boxes.Ids(), (Ids{10213, 10213}));
    EXPECT_TRUE(Wizard().IsWindowVisible());
  }
}

TEST_F(TransitionsTest, CancelOnTheFirstStepsClosesWithoutSavingTheSettings) {
  for (int step : {STEP_WELCOME, STEP_DRIVE, STEP_CONFIRM}) {
    SCOPED_TRACE(step);
    StartAt(step);
    Wizard().ShowWindow(true);
    Wizard().SetViewMenuChecks(true, true);
    Wizard().OnCommand(IDC_CANCEL_CLOSE);
    EXPECT_FALSE(Wizard().IsWindowVisible());
    uint32_t value = 7;
    ReadRegistryDword(kSettingsKey, "Menu Prev Mode", &value);
    EXPECT_EQ(value, 0u);
  }
  EXPECT_TRUE(boxes.shown.empty());
}

// The finish page's Close saves the settings and opens the saved folder only after a save that
// wrote files; the file manager is started as the user and not waited for.
TEST_F(TransitionsTest, CloseOnTheFinishPageSavesSettingsAndOpensTheFolderWhenAsked) {
  const std::string bin = user.usersFolder("bin");
  const std::string opened = user.usersFolder("opened") + "/folders";
  {
    std::ofstream script(bin + "/xdg-open");
    script << "#!/bin/sh\necho \"$1\" >> '" << opened << "'\n";
  }
  chmod((bin + "/xdg-open").c_str(), 0755);
  ScopedEnvironment environment;
  environment.set("PATH", bin + ":" + getenv("PATH"));
  for (int result : {RESULT_SAVED, RESULT_CANCELLED, RESULT_SAVE_ERROR, RESULT_SAVE_ERROR_PARTIAL}) {
    StartAt(STEP_FINISH);
    Wizard().ShowWindow(true);
    Wizard().m_nResult = result;
    Wizard().m_strSavedFolder = files.file("saved-" + std::to_string(result));
    Wizard().m_page7.CheckDlgButton(CWizardPage7::kOpenFolderCheck, ui::BST_CHECKED);
    Wizard().SetViewMenuChecks(true, false);
    Wizard().OnCancelOrClose();
    EXPECT_FALSE(Wizard().IsWindowVisible());
  }
  uint32_t preview = 0, display = 0;
  EXPECT_TRUE(ReadRegistryDword(kSettingsKey, "Menu Prev Mode", &preview));
  EXPECT_TRUE(ReadRegistryDword(kSettingsKey, "Disp Folder", &display));
  EXPECT_EQ(preview, 1u);
  EXPECT_EQ(display, 1u);
  std::string lines;
  for (int wait = 0; wait < 100 && lines.size() < 2 * files.file("saved-1").size(); ++wait) {
    usleep(50000);
    std::ifstream file(opened);
    lines.assign(std::istreambuf_iterator<char>(file), {});
  }
  EXPECT_EQ(lines, files.file("saved-1") + "\n" + files.file("saved-4") + "\n");
}

// Escape never closes the wizard, wherever the focus is; the close box and menu item 1000 are
// Cancel, which on step 4 only asks the scan to stop.
TEST_F(TransitionsTest, EscapeNeverClosesTheWizard) {
  controller.AddRecord("A.JPG", 10);
  for (int step = STEP_WELCOME; step <= STEP_FINISH; ++step) {
    SCOPED_TRACE(step);
    StartAt(step);
    Activate();
    for (int focus : {IDC_NEXT, IDC_CANCEL_CLOSE, IDC_BACK}) {
      Wizard().SetItemFocus(focus);
      PressKey(Qt::Key_Escape);
    }
    Wizard().m_page3.SetItemFocus(CWizardPage3::kSkipAvchdCheck);  // a control of a page
    PressKey(Qt::Key_Escape);
    EXPECT_TRUE(Wizard().IsWindowVisible());
    EXPECT_EQ(Wizard().m_nStep, step);
  }
  StartAt(STEP_SCAN);
  Wizard().OnClose();
  Wizard().OnCommand(ID_MENU_EXIT);
  EXPECT_TRUE(Wizard().IsWindowVisible());
  EXPECT_EQ(Wizard().m_bCancelScan, 1);
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(TransitionsTest, EnterPressesTheFocusedButtonAndTabGoesRoundThem) {
  CVeskaroDlg& wizard = Wizard();
  Activate();
  wizard.SetItemFocus(IDC_NEXT);
  PressKey(Qt::Key_Tab);
  EXPECT_EQ(wizard.GetFocusId(), IDC_CANCEL_CLOSE);
  PressKey(Qt::Key_Tab);
  EXPECT_EQ(wizard.GetFocusId(), IDC_NEXT);
  PressKey(Qt::Key_Left);
  EXPECT_EQ(wizard.GetFocusId(), IDC_CANCEL_CLOSE);
  wizard.SetItemFocus(IDC_NEXT);
  PressKey(Qt::Key_Return);
  EXPECT_EQ(wizard.m_nStep, STEP_DRIVE);

  StartAt(STEP_CONFIRM);
  wizard.SetItemFocus(IDC_CANCEL_CLOSE);
  PressKey(Qt::Key_Right);
  EXPECT_EQ(wizard.GetFocusId(), IDC_BACK);
  PressKey(Qt::Key_Return);
  EXPECT_EQ(wizard.m_nStep, STEP_DRIVE);
}

// With "Menu Display Mode" 0 the view menu is forced to the separate preview and the report view.
TEST_F(TransitionsTest, TheMenuFollowsTheDisplayMode) {
  SetSetting("Menu Display Mode", 0);
  SetSetting("Menu Prev Mode", 0);
  ui::Menu* menu = Wizard().GetMenu();
  ASSERT_NE(menu, nullptr);
  for (int id : {ID_MENU_FLOATING_PREVIEW, ID_MENU_ICON_VIEW, ID_MENU_REPORT_VIEW}) EXPECT_FALSE(menu->IsEnabled(id));
  EXPECT_TRUE(menu->IsChecked(ID_MENU_FLOATING_PREVIEW));
  EXPECT_TRUE(menu->IsChecked(ID_MENU_REPORT_VIEW));
  EXPECT_TRUE(Wizard().m_bFloatingPreview);
  EXPECT_TRUE(Wizard().m_bListMode);
  Wizard().EnableMenuItems(false);
  EXPECT_FALSE(menu->IsEnabled(ID_MENU_EXIT));
  Wizard().EnableMenuItems(true);
  EXPECT_TRUE(menu->IsEnabled(ID_MENU_EXIT));
  EXPECT_FALSE(menu->IsEnabled(ID_MENU_ICON_VIEW));
}

// Operator mode is on only for the value 1; a missing value is written as 0. The controller hears
// of it before anything is read from a card.
TEST_F(TransitionsTest, TheOperatorModeReachesTheController) {
  Wizard();
  EXPECT_EQ(controller.operatorMode, 0);
  uint32_t value = 7;
  EXPECT_TRUE(ReadRegistryDword(kSettingsKey, "Operator Mode", &value));
  EXPECT_EQ(value, 0u);
  for (const auto& [setting, mode] : {std::pair{1u, 1}, std::pair{2u, 0}}) {
    SetSetting("Operator Mode", setting);
    ScriptedController other;
    CVeskaroDlg wizard(other);
    ASSERT_TRUE(wizard.Create(nullptr));
    EXPECT_EQ(other.operatorMode, mode) << setting;
    EXPECT_EQ(other.calls.front(), "setOperatorMode");
  }
}

// 3,725 seconds read 62 minutes and 05 seconds, the double 124 minutes and 10 seconds; a missing
// unit shows the main dialog's own message and leaves the numbers alone.
TEST_F(TransitionsTest, TheDurationEstimateIsInMinutesAndSeconds) {
  controller.rescueSeconds = 3725;
  std::string low, high;
  Wizard().FormatRescueTimeEstimate(low, high);
  EXPECT_EQ(low, "62 min 05 s");
  EXPECT_EQ(high, "124 min 10 s");
  resources.Without({10148});
  Wizard().FormatRescueTimeEstimate(low, high);
  EXPECT_EQ(low, "62 min 05");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Halvane Dialog\nLoad Error!! ResourceID : 10148");
  EXPECT_EQ(boxes.shown[0].type, ui::MB_ICONERROR);
}

TEST_F(TransitionsTest, AMissingMenuTextEndsTheProgram) {
  resources.Without({10183});
  Wizard();
  EXPECT_TRUE(ui::IsQuitPosted());
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Halvane Dialog\nLoad Error!! ResourceID : 10183");
}

// ---- The destination checks of step 6 ----

class DestinationTest : public WizardTest {
 protected:
  void SetUp() override {
    controller.AddRecord("A.JPG", 1000);
    ScanToResults();
    Wizard().OnNext();
    ASSERT_EQ(Wizard().m_nStep, STEP_DESTINATION);
  }
  // Next with the destination; answers whether the save ran.
  bool SaveInto(const std::string& folder, const std::string& name) {
    EnterDestination(folder, name);
    Wizard().OnNext();
    return Wizard().m_nStep == STEP_FINISH;
  }
};

TEST_F(DestinationTest, EmptyFieldsAreRefused) {
  EXPECT_FALSE(SaveInto("", "PELK"));
  EXPECT_FALSE(SaveInto(files.file("Pictures"), ""));
  EXPECT_EQ(boxes.Ids(), (Ids{10203, 10204}));
  EXPECT_EQ(Wizard().m_strSaveFolder, "");  // kept as given, for the settings
}

TEST_F(DestinationTest, AMissingFolderIsCreatedWhenTheUserAgrees) {
  const std::string folder = files.file("new/deeper");
  boxes.answers = {ui::IDNO};
  EXPECT_FALSE(SaveInto(folder, "PELK"));
  EXPECT_FALSE(fs::exists(folder));
  ASSERT_EQ(boxes.Ids(), Ids{10219});
  EXPECT_EQ(boxes.shown[0].text, "This folder does not exist:\r\n\r\n \"" + folder + "\"\r\n\r\nDo you want to create it?");
  EXPECT_EQ(boxes.shown[0].type, ui::MB_ICONINFORMATION | ui::MB_YESNO);
  EXPECT_TRUE(SaveInto(folder, "PELK"));
  EXPECT_TRUE(fs::exists(folder + "/PELK/0001/A.JPG"));
  EXPECT_EQ(TestUser::ownerOf(folder), user.uid());
  EXPECT_EQ(TestUser::ownerOf(folder + "/PELK/0001/A.JPG"), user.uid());
}

TEST_F(DestinationTest, TooLittleSpaceIsRefused) {
  SmallDisk disk(64 * 1024);
  REQUIRE_SMALL_DISK(disk);
  controller.AddRecord("BIG.JPG", 200 * 1024);
  StartAt(STEP_CONFIRM);
  Wizard().OnNext();
  Wizard().OnNext();
  EXPECT_FALSE(SaveInto(disk.path().string(), "PELK"));
  EXPECT_EQ(boxes.Ids(), Ids{10209});
}

// A folder path of 215 bytes passes with AVCHD salvage, 216 does not; without it the limit is 241.
TEST_F(DestinationTest, TheFolderPathHasRoomForWhatIsSavedBelowIt) {
  const std::string parent = files.file("long");
  fs::create_directory(parent);
  const auto nameOf = [&](size_t length) { return std::string(length - parent.size() - 1, 'n'); };
  for (const auto& [avchd, limit] : {std::pair{1, 215}, std::pair{0, 241}}) {
    SCOPED_TRACE(limit);
    Wizard().m_bAvchd = avchd;
    boxes.shown.clear();
    EXPECT_EQ(Wizard().CheckSaveFolder(nameOf(limit), parent), 0);
    EXPECT_TRUE(fs::is_directory(parent + "/" + nameOf(limit)));
    EXPECT_TRUE(fs::is_empty(parent + "/" + nameOf(limit)));  // no numbered folder, no test file left
    EnterDestination(parent, nameOf(limit + 1));
    Wizard().OnNext();
    EXPECT_EQ(Wizard().m_nStep, STEP_DESTINATION);
    ASSERT_EQ(boxes.Ids(), Ids{10237});
    EXPECT_EQ(boxes.shown[0].text, resources.LoadString(10237).value() + "\r\n\r\n" + parent + "/" + nameOf(limit + 1));
    EXPECT_FALSE(fs::exists(parent + "/" + nameOf(limit + 1)));
  }
}

TEST_F(DestinationTest, AFolderWithoutAFreeNumberOrThatCannotBeWrittenIsRefused) {
  const std::string full = files.file("full");
  for (int number = 1; number <= 9999; ++number) {
    char name[8];
    std::snprintf(name, sizeof name, "%04d", number);
    fs::create_directories(full + "/PELK/" + name);
  }
  EXPECT_FALSE(SaveInto(full, "PELK"));
  // A file where the folder should be.
  std::ofstream(files.file("blocked")).put('x');
  EXPECT_FALSE(SaveInto(files.path().string(), "blocked"));
  EXPECT_EQ(boxes.Ids(), (Ids{10205, 10205}));
}

// The work folder is emptied by every rescue: nothing is saved there.
TEST_F(DestinationTest, TheWorkFolderIsRefused) {
  EXPECT_FALSE(SaveInto(controller.getArchiveFolder(), "PELK"));
  EXPECT_EQ(boxes.Ids(), Ids{10205});
}

// The card being rescued, mounted: its folders are refused however they are reached, a symlink
// included; a folder beside it is not. Its file system is ext2, which every kernel here can mount:
// what counts is the device it is mounted from.
TEST_F(DestinationTest, TheRescuedCardIsRefusedAlsoThroughALink) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: mounting the card needs root";
  REQUIRE_TOOL("mkfs.ext2");
  if (!enterPrivateMountNamespace()) GTEST_SKIP() << "skipped: cannot make a private mount namespace";
  const std::string image = files.file("card.img");
  runOrFail("mkfs.ext2 -q -F " + shellQuote(image) + " 16M");
  const std::string mountPoint = files.file("card");
  fs::create_directory(mountPoint);
  if (runCommand("mount -o loop " + shellQuote(image) + " " + shellQuote(mountPoint)).status != 0)
    GTEST_SKIP() << "skipped: the card image cannot be mounted here";
  ScopedDrive drive('E', image);
  const std::string link = files.file("link-to-card");
  fs::create_directory_symlink(mountPoint, link);
  EXPECT_FALSE(SaveInto(mountPoint, "PELK"));
  EXPECT_FALSE(SaveInto(link, "PELK"));
  EXPECT_FALSE(SaveInto(mountPoint + "/DCIM/new", "PELK"));
  EXPECT_EQ(boxes.Ids(), (Ids{10208, 10208, 10208}));
  EXPECT_FALSE(fs::exists(mountPoint + "/PELK"));
  EXPECT_FALSE(fs::exists(mountPoint + "/DCIM"));
  runCommand("umount " + shellQuote(mountPoint));
  EXPECT_TRUE(SaveInto(files.file("Pictures"), "PELK"));
}

}  // namespace
}  // namespace testsupport
