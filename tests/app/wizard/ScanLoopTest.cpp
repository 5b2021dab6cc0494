// The scan loop of step 4 on a scripted rescue: the progress bar by the controller's progress, the
// listing of records in bursts, a cancel in the middle of one, thumbnails, and the failures.
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "app/ui/QtAccess.h"
#include "app/ui/WaitCursor.h"
#include "tests/app/wizard/WizardFixture.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;

using Ids = std::vector<unsigned>;

class ScanLoopTest : public WizardTest {
 protected:
  // The bar as it stood at each progress query and at the end.
  std::vector<int> RunScan() {
    StartScan();
    controller.onCall = [this](const std::string& call) {
      if (call == "getRescueProgress") bars.push_back(Wizard().m_page4.m_progress.GetPos());
      if (call == "getArchiveFileInfo") barsAtRecord.push_back(Wizard().m_page4.m_progress.GetPos());
    };
    listed = Wizard().RunRescue();
    bars.push_back(Wizard().m_page4.m_progress.GetPos());
    return bars;
  }
  // As Next on the confirmation page leaves the dialog for the scan.
  void StartScan() {
    StartAt(STEP_CONFIRM);
    Wizard().m_nStep = STEP_SCAN;
  }
  void AddPictures(int count) {
    for (int i = 0; i < count; ++i) controller.AddRecord("IMG_" + std::to_string(i) + ".JPG", 100);
  }
  std::vector<int> bars;
  std::vector<int> barsAtRecord;
  int listed = -1;
};

// The bar shows 90 percent of the controller's progress, by integer division (99 shows as 89),
// then runs from 90 to 100; a scan that finds nothing answers 0.
TEST_F(ScanLoopTest, TheBarFollowsTheProgress) {
  controller.polls = {{0, 10}, {0, 50}, {0, 99}};
  const std::vector<int> seen = RunScan();
  EXPECT_EQ(listed, 0);
  EXPECT_EQ(seen, (std::vector<int>{0, 9, 45, 89, 100}));
  EXPECT_EQ(controller.CountCalls("cancel"), 0);
  EXPECT_EQ(controller.rescuedDrive, 'E');
  EXPECT_TRUE(boxes.shown.empty());
}

// Records are fetched once each, in index order, as they arrive; the bar moves between them.
TEST_F(ScanLoopTest, RecordsArrivingInBurstsAreEachListedOnce) {
  AddPictures(7);
  controller.polls = {{3, 20}, {0, 30}, {0, 40}, {0, 50}, {4, 60}, {0, 70}, {0, 80}, {0, 90}, {0, 95}};
  RunScan();
  EXPECT_EQ(listed, 7);
  EXPECT_EQ(controller.CountCalls("getArchiveFileInfo"), 7);
  EXPECT_EQ(Wizard().m_page5.GetItemName(6), "IMG_6.JPG");
  EXPECT_EQ(Wizard().m_page5.GetCheckedRows().size(), 7u);
  EXPECT_EQ(bars.back(), 100);
}

// Four records of which two were listed when the progress reached 100: the rest is listed with the
// bar at 90 + 10 x listed / count, 97 after the third and 100 after the fourth.
TEST_F(ScanLoopTest, TheFilesLeftAtTheEndMoveTheBarFromNinety) {
  AddPictures(4);
  controller.polls = {{2, 50}, {0, 60}, {0, 70}};
  RunScan();
  EXPECT_EQ(listed, 4);
  ASSERT_EQ(barsAtRecord.size(), 4u);
  EXPECT_EQ(barsAtRecord[3], 97);
  EXPECT_EQ(bars.back(), 100);
}

// Cancel pressed while a long burst is listed: the button's click is handled by the loop's own
// message pump, the controller is cancelled once, 10212 is shown once, the records still waiting
// are not listed, and the bar runs to 100.
TEST_F(ScanLoopTest, CancelDuringABurstStopsTheListing) {
  AddPictures(200);
  controller.polls = {{0, 10}, {200, 40}};
  controller.polls.resize(400, {0, 50});
  auto* cancel = qobject_cast<QAbstractButton*>(ui::ItemWidgetOf(Wizard(), IDC_CANCEL_CLOSE));
  ASSERT_NE(cancel, nullptr);
  int fetched = 0;
  StartScan();
  controller.onCall = [&](const std::string& call) {
    if (call == "getArchiveFileInfo" && ++fetched == 5) QTimer::singleShot(0, cancel, &QAbstractButton::click);
  };
  listed = Wizard().RunRescue();
  EXPECT_EQ(controller.CountCalls("cancel"), 1);
  EXPECT_EQ(boxes.Ids(), Ids{10212});
  EXPECT_EQ(listed, 5);
  EXPECT_EQ(controller.CountCalls("getArchiveFileInfo"), listed);
  EXPECT_EQ(Wizard().m_page4.m_progress.GetPos(), 100);
  EXPECT_EQ(Wizard().m_bCancelScan, 0);
  EXPECT_TRUE(Wizard().IsItemEnabled(IDC_CANCEL_CLOSE));
}

// Counts the messages posted to it that have been dispatched.
class Receiver : public QObject {
 public:
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    ++delivered;
    return true;
  }
  int delivered = 0;
};

// A message posted while one record is listed is dispatched before the next one is fetched, in the
// main loop's bursts and in the listing at the end alike: a click, a move or a repaint waits for
// one record at most.
TEST_F(ScanLoopTest, TheWindowIsServedBetweenRecords) {
  AddPictures(300);
  controller.polls = {{150, 50}};
  controller.polls.resize(100, {0, 60});
  Receiver receiver;
  int posted = 0;
  StartScan();
  controller.onCall = [&](const std::string& call) {
    if (call != "getArchiveFileInfo") return;
    ASSERT_EQ(receiver.delivered, posted) << "no message dispatched before record " << posted;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    ++posted;
  };
  listed = Wizard().RunRescue();
  EXPECT_EQ(listed, 300);
}

// A picture above 1 MiB is restored for its thumbnail on the controller's worker, with the window's
// messages dispatched while it is polled; one of 1 MiB on this thread. A restore that fails on the
// worker leaves its picture listed and is logged.
TEST_F(ScanLoopTest, LargePicturesAreRestoredOnTheWorkerWhileTheWindowIsServed) {
  SetSetting("Operator Mode", 1);
  controller.AddRecord("SMALL.JPG", 1 << 20);
  controller.AddRecord("LARGE.JPG", (1 << 20) + 1);
  controller.AddRecord("BROKEN.JPG", 2 << 20);
  controller.FailAt("getRestoreFileProgress", 4, 21);  // the first poll of the third picture
  Receiver receiver;
  bool servedWhilePolled = false;
  controller.onCall = [&](const std::string& call) {
    if (call == "restoreFile async") QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    if (call == "getRestoreFileProgress" && receiver.delivered > 0) servedWhilePolled = true;
  };
  StartScan();
  listed = Wizard().RunRescue();
  EXPECT_EQ(listed, 3);
  EXPECT_EQ(controller.CountCalls("restoreFile"), 1);
  EXPECT_EQ(controller.CountCalls("restoreFile async"), 2);
  EXPECT_EQ(controller.saved[1], controller.getArchiveFolder() + std::string("LARGE.JPG"));
  EXPECT_TRUE(servedWhilePolled);
  EXPECT_TRUE(fs::is_empty(controller.getArchiveFolder()));
  EXPECT_NE(ErrorLogText().find("ErrorPart : 1200"), std::string::npos);
  EXPECT_EQ(Wizard().m_page5.GetItemName(2), "BROKEN.JPG");
}

TEST_F(ScanLoopTest, AFailedStartIsLoggedAsTheRescueStart) {
  SetSetting("Operator Mode", 1);
  controller.FailAt("rescue", 1, 21);
  StartScan();
  EXPECT_THROW(Wizard().RunRescue(), QzIOException);
  EXPECT_NE(ErrorLogText().find("ErrorPart : 1002"), std::string::npos);
  EXPECT_TRUE(Wizard().IsItemEnabled(IDC_CANCEL_CLOSE));
  EXPECT_FALSE(ui::IsWaitCursorOn());
}

TEST_F(ScanLoopTest, AWorkersErrorIsLoggedAsTheScan) {
  SetSetting("Operator Mode", 1);
  AddPictures(3);
  controller.polls = {{2, 30}, {0, 40}, {0, 50}};
  controller.FailAt("getRescueProgress", 4, 2);
  StartScan();
  EXPECT_THROW(Wizard().RunRescue(), QzIOException);
  const std::string log = ErrorLogText();
  EXPECT_NE(log.find("ErrorPart : 1000"), std::string::npos);
  EXPECT_NE(log.find("ErrorCode : 2"), std::string::npos);
}

// Any other failure is logged as unknown, cancels the rescue and is reported as the program's own
// code with the dialog's source and line.
TEST_F(ScanLoopTest, AFailureOfAnotherKindCancelsTheRescue) {
  SetSetting("Operator Mode", 1);
  AddPictures(1);
  controller.FailAt("getNumberOfRescueFiles", 2, ScriptedController::kNotAnIOError);
  StartScan();
  try {
    Wizard().RunRescue();
    ADD_FAILURE() << "the scan did not fail";
  } catch (const QzIOException& error) {
    EXPECT_EQ(error.getErrorCode(), 0xE0000001u);
    EXPECT_STREQ(error.getErrorFileName(), "VeskaroDlg");
    EXPECT_EQ(error.getErrorLineNo(), 1433u);
  }
  EXPECT_EQ(controller.CountCalls("cancel"), 1);
  EXPECT_NE(ErrorLogText().find("ErrorPart : 1001"), std::string::npos);
}

// A picture is restored into the work folder for its thumbnail and the copy deleted; one whose
// restore fails is still listed and the failure logged; a copy the controller names outside the
// work folder is never deleted; with thumbnails off nothing is restored.
TEST_F(ScanLoopTest, ThumbnailsAreMadeFromCopiesInTheWorkFolder) {
  SetSetting("Operator Mode", 1);
  controller.AddRecord("GOOD.JPG", 100);
  controller.AddRecord("BAD.JPG", 100);
  controller.AddRecord("CLIP.MTS", 100);
  controller.AddRecord("AWAY.JPG", 100);
  const std::string victim = files.file("victim.jpg");
  std::ofstream(victim) << "keep";
  controller.restoreNames[3] = fs::relative(victim, controller.getArchiveFolder()).string();
  controller.FailAt("restoreFile", 2, 112);
  RunScan();
  EXPECT_EQ(listed, 4);
  EXPECT_EQ(controller.CountCalls("restoreFile"), 3);  // not for the stream
  EXPECT_EQ(Wizard().m_page5.GetItemName(1), "BAD.JPG");
  EXPECT_TRUE(fs::is_empty(controller.getArchiveFolder()));
  EXPECT_TRUE(fs::exists(victim));
  EXPECT_NE(ErrorLogText().find("ErrorPart : 1200"), std::string::npos);
  EXPECT_TRUE(boxes.shown.empty());
}

// The result page's restore for a preview reports its failure in the main dialog's error log.
TEST_F(ScanLoopTest, AFailedPreviewRestoreIsLoggedByTheMainDialog) {
  SetSetting("Operator Mode", 1);
  SetSetting("Menu Display Mode", 0);  // no restore for a thumbnail during the scan
  controller.AddRecord("A.JPG", 100);
  ScanToResults();
  controller.FailAt("restoreFile", 1, 21);
  EXPECT_EQ(Wizard().m_page5.RestoreToTempFile(0, FT_IMAGE), "");
  EXPECT_NE(ErrorLogText().find("ErrorPart : 1200"), std::string::npos) << ErrorLogText();
  EXPECT_TRUE(fs::is_empty(controller.getArchiveFolder()));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ScanLoopTest, NoPictureIsRestoredWithThumbnailsOff) {
  SetSetting("Menu Display Mode", 0);
  AddPictures(3);
  RunScan();
  EXPECT_EQ(listed, 3);
  EXPECT_EQ(controller.CountCalls("restoreFile"), 0);
}

// The result page makes at most 1000 thumbnails a scan: the pictures after those are not restored.
TEST_F(ScanLoopTest, PicturesBeyondTheThumbnailLimitAreNotRestored) {
  AddPictures(1003);
  RunScan();
  EXPECT_EQ(listed, 1003);
  EXPECT_EQ(controller.CountCalls("restoreFile"), 1000);
}

}  // namespace
}  // namespace testsupport
