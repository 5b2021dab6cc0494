// The pages of steps 2, 3, 4, 6 and 7 as real windows in the main dialog's frame, filled as a rescue
// fills them: no drive at all, then the drives of a drive table (camera cards as sparse images, and
// a reader without a card), the confirmation of one, a scan under way with its animation playing,
// the destination before and while saving, and the finish after a save. The screenshots land in the
// build's screenshots/ folder for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMovie>
#include <QTest>

#include <chrono>
#include <fstream>

#include "app/base/ResourceText.h"
#include "app/pages/WizardPage2.h"
#include "app/pages/WizardPage3.h"
#include "app/pages/WizardPage4.h"
#include "app/pages/WizardPage6.h"
#include "app/pages/WizardPage7.h"
#include "app/ui/QtAccess.h"
#include "tests/app/pages/EmptyReader.h"
#include "tests/app/pages/ScriptedDrives.h"
#include "tests/app/support/InMemoryResources.h"
#include "tests/app/support/ModalScript.h"
#include "tests/app/support/Screenshots.h"
#include "tests/app/support/WizardFrame.h"
#include "tests/support/ImageFile.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;

constexpr uint64_t kCardBytes = 31'914'983'424ull;  // a 32 GB card

// The reader named as a disk without a label is, by its vendor and model, as long as they come.
platform::DriveEntry EmptyReaderDrive() {
  platform::DriveEntry drive = testsupport::providedDrive('F', std::make_shared<EmptyReader>());
  drive.label = "Generic- STORAGE DEVICE";
  return drive;
}

enum Button { kBack = 1103, kNext = 1104, kCancel = 1105 };

class PageScreens : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::createImage(m_dir.file("canon.img"), kCardBytes);
    testsupport::createImage(m_dir.file("nikon.img"), 63'864'569'856ull);
    const std::string table = m_dir.file("drives");
    std::ofstream(table) << "E: " << m_dir.file("canon.img") << " label=CANON_DC\n"
                         << "G: " << m_dir.file("nikon.img") << " label=NIKON_D750\n";
    m_environment.set("HALVOMEND_DRIVES", table);
    m_page4.SetClock([this] { return m_now; });
  }

  // The buttons as the wizard sets them at the step.
  void ShowStep(ui::Dialog& page, int step, unsigned nextText, bool backEnabled, bool nextEnabled) {
    m_frame.ShowPage(page, step);
    SetDlgItemTextFromResource(kNext, &m_frame, nextText);
    m_frame.EnableItem(kBack, backEnabled);
    m_frame.EnableItem(kNext, nextEnabled);
  }

  void Shoot(const std::string& name) {
    QTest::qWait(100);
    EXPECT_FALSE(SaveScreenshot(m_frame, name).empty()) << name;
  }

  testsupport::TempDir m_dir;
  testsupport::ScopedEnvironment m_environment;
  const testsupport::ScopedDrive m_reader{EmptyReaderDrive()};
  InMemoryResources m_library = InMemoryResources::StandIn();
  TestApp m_app{&m_library};
  CWizardPage2 m_page2;
  CWizardPage3 m_page3;
  CWizardPage4 m_page4;
  CWizardPage6 m_page6;
  CWizardPage7 m_page7;
  WizardFrame m_frame{&m_page2, &m_page3, &m_page4, &m_page6, &m_page7};
  std::chrono::steady_clock::time_point m_now = std::chrono::steady_clock::now();
  ModalWatchdog m_watchdog{120};
};

TEST_F(PageScreens, EachPageInTheWizardsFrame) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  int framesPlayed = 0;
  ScriptedDrives none;
  WhileModal({[&] {
                ASSERT_TRUE(QTest::qWaitForWindowExposed(ui::DialogWidgetOf(m_frame)->window()));
                m_page2.SetDriveCatalog(none);
                EXPECT_EQ(m_page2.RefreshDriveList(), 0);
                ShowStep(m_page2, 2, 10115, true, false);
                EXPECT_TRUE(m_page2.IsItemVisible(1212));
                Shoot("page2-no-drive");
              },
              [&] {
                m_page2.SetDriveCatalog(SystemDriveCatalog());
                EXPECT_GE(m_page2.RefreshDriveList(), 3);  // and the machine's own cards, if any
                ShowStep(m_page2, 2, 10115, true, true);
                for (int row = 0; row < m_page2.m_list.GetItemCount(); ++row) {
                  if (m_page2.m_list.GetItemData(row) == 'E') m_page2.m_list.SelectItem(row);
                }
                Shoot("page2-drives");
              },
              [&] {
                uint64_t capacity = 0;
                const char letter = m_page2.GetSelectedDrive(capacity);
                EXPECT_EQ(letter, 'E');
                m_page3.ShowSummary(true);
                m_page3.SetSummary(letter, capacity, "12 min 30 s", "25 min 00 s");
                ShowStep(m_page3, 3, 10112, true, true);
                Shoot("page3-confirm");
              },
              [&] {
                m_page3.ShowSummary(false);
                m_page4.StartProgress("12 min 30 s");
                m_now += 3725s;
                m_page4.m_progress.SetPos(45);
                m_page4.UpdateFoundCount(1234);
                ShowStep(m_page4, 4, 10112, false, false);
                auto* movie = qobject_cast<QLabel*>(ui::ItemWidgetOf(m_page4, 1246))->movie();
                ASSERT_TRUE(movie);
                const int first = movie->currentFrameNumber();
                Shoot("page4-scanning");
                QTest::qWait(400);
                framesPlayed = (movie->currentFrameNumber() - first + movie->frameCount()) % movie->frameCount();
                EXPECT_TRUE(m_page4.m_anim.IsPlaying());
                m_page4.StopProgress();
              },
              [&] {
                m_page6.SetDestination("/home/anna/Pictures", "Halvomend");
                ShowStep(m_page6, 6, 10116, true, true);
                Shoot("page6-destination");
                m_page6.StartRestoreProgress(120);
                m_page6.UpdateRestoreProgress(37, 31);
                ShowStep(m_page6, 6, 10116, false, false);
                Shoot("page6-saving");
              },
              [&] {
                m_page7.ShowResult({RESULT_SAVED, 120, 1, 1});
                ShowStep(m_page7, 7, 10112, false, false);
                m_frame.ShowItem(kBack, false);
                m_frame.ShowItem(kNext, false);
                SetDlgItemTextFromResource(kCancel, &m_frame, 10120);
                Shoot("page7-finish");
                m_frame.EndDialog(ui::IDOK);
              }});
  EXPECT_EQ(m_frame.DoModal(), ui::IDOK);
  EXPECT_GT(framesPlayed, 0) << "the animation did not move";
  EXPECT_FALSE(m_watchdog.Fired());
}

}  // namespace
