// The real program under a display server, on a FAT32 card image mapped through the drive table:
// started as the user starts it, driven with real key presses and clicks, and photographed at the
// attention dialog and at steps 1, 2, 3 and 7; and the main dialog in this process with the real
// controller, through the scan and the save of the card, at steps 3, 5, 6 and 7. The screenshots
// land in the build's screenshots/ folder for a person to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/pages/FormatByteSize.h"
#include "app/ui/MessageBox.h"
#include "app/ui/MessageLoop.h"
#include "app/wizard/VeskaroDlg.h"
#include "controller/TandrelController.h"
#include "platform/PluginModules.h"
#include "tests/app/support/InMemoryResources.h"
#include "tests/app/support/Screenshots.h"
#include "tests/app/support/TestUser.h"
#include "tests/support/CameraFiles.h"
#include "tests/support/Command.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TextFile.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint64_t kTemporarySpace = 268435456 + 4 * 1024 * 1024;  // the start-up's 256 MiB and a little

const char* const kPictures[] = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"};

// A FAT32 card with three camera pictures, made by mkfs.fat and mtools; the third is larger than
// the wizard restores for its thumbnail while it waits.
std::string MakeCard(const TempDir& dir) {
  const std::string image = dir.file("card.img");
  runOrFail("mkfs.fat -C -F 32 -s 1 -n CARD " + shellQuote(image) + " 65536 >/dev/null");
  runOrFail("mmd -i " + shellQuote(image) + " ::DCIM");
  for (int i = 0; i < 3; ++i) {
    const std::string picture = dir.file(kPictures[i]);
    if (i < 2) makeCameraJpeg(picture, 320, 240, i + 1);
    else makeCameraJpeg(picture, 2000, 1500, i + 1);
    runOrFail("mcopy -i " + shellQuote(image) + " " + shellQuote(picture) + " ::DCIM/");
  }
  return image;
}

// The visible top-level window of that title with the largest area, or "" while there is none.
std::string LargestWindow(const std::string& title) {
  const CommandResult found = runCommand("xdotool search --onlyvisible --name " + shellQuote("^" + title + "$"));
  std::string best;
  long bestArea = -1;
  std::istringstream ids(found.output);
  for (std::string id; ids >> id;) {
    const std::string geometry = runCommand("xdotool getwindowgeometry " + id).output;
    int width = 0, height = 0;
    const size_t at = geometry.find("Geometry: ");
    if (at == std::string::npos || std::sscanf(geometry.c_str() + at, "Geometry: %dx%d", &width, &height) != 2) continue;
    if (long(width) * height > bestArea) {
      bestArea = long(width) * height;
      best = id;
    }
  }
  return best;
}

// Up to a minute: a loaded machine may take long to start the program or open a window.
std::string WaitForWindow(const std::string& title, const std::string& other = "") {
  for (int tries = 0; tries < 600; ++tries) {
    const std::string id = LargestWindow(title);
    if (!id.empty() && id != other) return id;
    std::this_thread::sleep_for(100ms);
  }
  return {};
}

void Shoot(const std::string& window, const std::string& name) {
  std::this_thread::sleep_for(700ms);  // painted
  const std::string path = ScreenshotPath(name);
  runOrFail("import -window " + window + " " + shellQuote(path));
  EXPECT_TRUE(fs::exists(path)) << path;
}

void Key(const std::string& window, const std::string& key) {
  runCommand("xdotool windowfocus --sync " + window);
  runOrFail("xdotool key " + key);
}

// A click at a point of the window's client area (pixels from its top-left corner).
void Click(const std::string& window, int x, int y) {
  runOrFail("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

class ProgramScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"mkfs.fat", "mcopy", "xdotool", "import"}) REQUIRE_TOOL(tool);
    if (const std::string missing = missingCameraTool(); !missing.empty()) GTEST_SKIP() << "skipped: " << missing;
    card = MakeCard(files);
    std::ofstream(files.file("drives")) << "E: " << card << " label=CARD\n";
  }
  TempDir files;
  std::string card;
};

// The program from its start to the finish page: the attention dialog, the welcome page, the drive
// page, Enter in its list to the confirmation page and Back twice, then the temporary folder's disk filled behind the wizard's back so that Next ends
// on the finish page with message 10226; Close saves the settings and ends the program.
TEST_F(ProgramScreens, TheProgramRunsFromStartToFinish) {
  SmallDisk temporary(kTemporarySpace);
  REQUIRE_SMALL_DISK(temporary);
  TestUser user;
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("TMPDIR", QString::fromStdString(temporary.folder()));
  environment.insert("HALVOMEND_DRIVES", QString::fromStdString(files.file("drives")));
  environment.insert("QT_QPA_PLATFORM", "xcb");
  program.setProcessEnvironment(environment);
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(QString::fromStdString(platform::programFolder() + "Halvomend"), {});
  ASSERT_TRUE(program.waitForStarted(10000));

  const std::string attention = WaitForWindow("Halvorane");
  ASSERT_FALSE(attention.empty()) << "the attention dialog did not open";
  Shoot(attention, "program-attention");
  Key(attention, "Return");

  const std::string wizard = WaitForWindow("Halvorane", attention);
  ASSERT_FALSE(wizard.empty()) << "the wizard did not open";
  Shoot(wizard, "program-step1");
  Key(wizard, "Return");  // Next
  Shoot(wizard, "program-step2");
  Key(wizard, "Return");  // in the drive list: Next, with the card chosen
  std::this_thread::sleep_for(2s);  // the controller measures the card for its estimate
  Shoot(wizard, "program-step3");
  Click(wizard, 243, 451);  // Back, below the menu bar
  std::this_thread::sleep_for(500ms);
  Click(wizard, 243, 451);
  Shoot(wizard, "program-step1-again");

  {
    std::ofstream filler(temporary.file("filler"), std::ios::binary);
    const std::string chunk(1 << 20, 'f');
    for (int i = 0; i < 8; ++i) filler.write(chunk.data(), std::streamsize(chunk.size()));
  }
  Key(wizard, "Return");  // Next
  const std::string box = WaitForWindow("Halvomend");
  ASSERT_FALSE(box.empty()) << "message 10226 did not show";
  Shoot(box, "program-message-10226");
  Key(box, "Return");
  Shoot(wizard, "program-step7");
  Key(wizard, "Return");  // Close
  ASSERT_TRUE(program.waitForFinished(60000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  std::ifstream settings(user.configFolder() + "/Quor Corporation/Halvorane.ini");
  const std::string text((std::istreambuf_iterator<char>(settings)), {});
  EXPECT_NE(text.find("Disp%20Folder=dword:00000001"), std::string::npos) << text;
}

// The main dialog in this process with the real controller, from the drive page to the finish:
// the confirmation page filled for the card the drive page lists (its letter, capacity and the
// controller's duration estimate), the scan's results, the destination, and the save, each step
// photographed. The card's image is read and never written.
TEST_F(ProgramScreens, TheWizardRescuesTheCardWithTheRealController) {
  TestUser user;
  PrivateTemporaryFolder temporary;
  TestApp app(&StandInLibrary());
  std::vector<std::string> boxes;
  ui::SetMessageBoxScript([&](const ui::MessageBoxRequest& request) {
    boxes.push_back(request.text);
    return ui::IDYES;
  });
  const std::string cardBefore = readTextFile(card);
  ScopedDrive drive('E', card);
  TandrelController controller;
  {
    CVeskaroDlg wizard(controller);
    ASSERT_TRUE(wizard.Create(nullptr));
    const auto shoot = [&](const std::string& name) {
      for (int i = 0; i < 10; ++i) ui::WaitDispatchingMessages(50);
      EXPECT_FALSE(SaveScreenshot(wizard, name).empty());
    };
    wizard.OnNext();  // the drive page, with the card chosen
    wizard.OnNext();
    ASSERT_EQ(wizard.m_nStep, STEP_CONFIRM);
    EXPECT_EQ(wizard.m_chDrive, 'E');
    EXPECT_FALSE(wizard.m_strTimeLow.empty());
    EXPECT_EQ(wizard.m_strDriveSize, FormatByteSize(fs::file_size(card)));
    shoot("wizard-step3");

    ASSERT_GT(fs::file_size(files.file(kPictures[2])), 1u << 20);
    wizard.OnNext();  // the scan
    ASSERT_EQ(wizard.m_nStep, STEP_RESULTS);
    EXPECT_EQ(wizard.m_page5.CountCheckedRows(), 3);
    for (const auto& entry : fs::directory_iterator(controller.getArchiveFolder()))
      for (const char* name : kPictures)
        EXPECT_NE(readTextFile(entry.path()), readTextFile(files.file(name))) << "a thumbnail's copy is left: " << entry;
    shoot("wizard-step5");

    const std::string destination = files.file("saved");
    fs::create_directory(destination);
    wizard.OnNext();
    ASSERT_EQ(wizard.m_nStep, STEP_DESTINATION);
    wizard.m_page6.SetDestination(destination, "PELK");
    shoot("wizard-step6");

    wizard.OnNext();  // the save
    ASSERT_EQ(wizard.m_nStep, STEP_FINISH);
    EXPECT_EQ(wizard.m_nResult, RESULT_SAVED);
    shoot("wizard-step7-saved");
    for (const char* name : kPictures)
      EXPECT_EQ(readTextFile(destination + "/PELK/0001/" + name), readTextFile(files.file(name))) << name;
  }
  ui::SetMessageBoxScript(nullptr);
  EXPECT_TRUE(boxes.empty()) << boxes.front();
  EXPECT_TRUE(readTextFile(card) == cardBefore) << "the card was written";
}

}  // namespace
}  // namespace testsupport
