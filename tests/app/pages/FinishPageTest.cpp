// The finish page: the message of every outcome, which of its controls it shows, the card closed,
// its help and its keys.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/help/Help.h"
#include "app/pages/WizardPage7.h"
#include "common/QzSectorStream.h"
#include "tests/app/pages/PageFixture.h"
#include "tests/app/support/TestUser.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/TextFile.h"

namespace {

namespace fs = std::filesystem;

// Feeds ShowResult a range of outcomes and checks the message, the visible controls and the state
// of the box. One page serves all the outcomes in turn, so each call must also undo what the last
// one showed. The other tests look at the effects outside the page: the shared sector stream is
// closed, the help viewer is started with the right topic, and keys pressed on the box send the
// wizard no command.
constexpr int kMessage = 1280;
constexpr int kOpenFolder = CWizardPage7::kOpenFolderCheck;
constexpr int kNote = 1282;
constexpr int kHelp = 1366;

using FinishPage = PageFixture<CWizardPage7>;

TEST_F(FinishPage, EveryOutcomeWithTheControlsItOffers) {
  const std::string saved = "Your files have been saved.";
  const std::string none = "No files could be recovered from the card.";
  const std::string error = "An error stopped the saving. The files saved before it are in the destination folder.";
  const std::string cancelled = "The rescue was cancelled. Any files saved before that are in the destination folder.";
  struct Case {
    FinishInfo info;
    std::string message;
    bool openFolder;  // the box shown
    bool special;     // the note and its help shown
  };
  // The info holds the result, the count of files, whether the box is checked, and whether special
  // folders were made. In these rows the box shows when the count is above 0 or the special flag
  // is set: a save error with 3 files shows it, one with 0 files and no flag does not. The unknown
  // result 42 gets the message for no files.
  const Case cases[] = {
      {{RESULT_NONE, 0, 1, 0}, none, false, false},
      {{RESULT_SAVED, 12, 1, 0}, saved, true, false},
      {{RESULT_SAVED, 12, 0, 1}, saved, true, true},
      {{RESULT_CANCELLED, 0, 1, 0}, cancelled, false, false},
      {{RESULT_SAVE_ERROR, 0, 1, 0}, error, false, false},
      {{RESULT_SAVE_ERROR_PARTIAL, 3, 1, 0}, error, true, false},
      {{RESULT_ABORTED_PARTIAL, 3, 0, 0}, cancelled, true, false},
      {{RESULT_SAVE_ERROR, 0, 0, 1}, error, true, true},  // the special folders whatever the count
      {{42, 0, 0, 0}, none, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info.nResult);
    m_page.ShowResult(c.info);
    EXPECT_EQ(m_page.GetDlgItemText(kMessage), c.message);
    EXPECT_EQ(m_page.IsItemVisible(kOpenFolder), c.openFolder);
    EXPECT_EQ(m_page.IsItemVisible(kNote), c.special);
    EXPECT_EQ(m_page.IsItemVisible(kHelp), c.special);
    // The check state follows the info even where the box is hidden, as in the first row.
    EXPECT_EQ(m_page.IsDlgButtonChecked(kOpenFolder), c.info.bDispFolder ? ui::BST_CHECKED : ui::BST_UNCHECKED);
  }
  EXPECT_EQ(m_page.GetDlgItemText(kOpenFolder), "Show the saved files when the wizard closes");
  EXPECT_EQ(m_page.GetDlgItemText(kHelp), "About these folders");
  const QFont message = ui::ItemWidgetOf(m_page, kMessage)->font();
  // The message is one point larger than the page's font, turned into pixels: a size of 9 at 96
  // dpi gives 10 * 96 / 72, about 13.
  EXPECT_EQ(message.pixelSize(), ui::MulDiv(m_page.m_nFontSize + 1, m_page.GetLogPixelsY(), 72));
  EXPECT_EQ(message.weight(), QFont::Bold);
}

TEST_F(FinishPage, ShowingTheOutcomeClosesTheCard) {
  const testsupport::ScopedDrive card(testsupport::memoryDrive('Q', std::vector<uint8_t>(64 * 1024)));
  // The page closes the stream through the same single instance, so the test can open it here and
  // see it closed after ShowResult.
  QzSectorStream* stream = QzSectorStream::GetInstance();
  stream->OpenDrive('Q');
  ASSERT_TRUE(stream->IsOpen());
  m_page.ShowResult({RESULT_SAVED, 1, 0, 0});
  EXPECT_FALSE(stream->IsOpen());
  m_page.ShowResult({RESULT_SAVED, 1, 0, 0});  // none open: nothing to do
  EXPECT_FALSE(stream->IsOpen());
}

TEST_F(FinishPage, ItsHelpOpensTheTopicOfTheSpecialFolders) {
  testsupport::TestUser user;
  const std::string bin = user.usersFolder("bin");
  const std::string viewer = bin + "/xchm";
  // A probe program stands in for the help viewer under its name, and leaves its arguments in a
  // .record file beside itself.
  fs::copy_file(SPAWN_PROBE, viewer);
  // With PATH reduced to this folder, the probe is the only xchm a search can find, so this has to
  // precede the click.
  user.environment().set("PATH", bin);
  m_page.ShowResult({RESULT_SAVED, 2, 0, 1});
  QTest::mouseClick(ui::ItemWidgetOf(m_page, kHelp), Qt::LeftButton);
  // The viewer is a process of its own, so its record appears some time after the click; the wait
  // ends after 3000 rounds of 10 ms, about 30 seconds.
  for (int i = 0; i < 3000 && !fs::exists(viewer + ".record"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string record = testsupport::readTextFile(viewer + ".record");
  // Only the end of the record is compared: the topic number first, then the help file as the last
  // argument.
  EXPECT_TRUE(record.ends_with("arg=--contextid=1000\narg=" + GetHelpFilePath() + "\n")) << record;
}

TEST_F(FinishPage, KeysOnTheBox) {
  // Two saved files make the box visible, so it can take the focus, and the third value checks it.
  m_page.ShowResult({RESULT_SAVED, 2, 1, 0});
  m_page.SetItemFocus(kOpenFolder);
  Press(Qt::Key_Return);
  Press(Qt::Key_Escape);
  EXPECT_TRUE(m_frame.m_commands.empty());
  // Still checked, so Enter did not toggle the box either.
  EXPECT_EQ(m_page.IsDlgButtonChecked(kOpenFolder), ui::BST_CHECKED);
  Press(Qt::Key_Tab);  // to the wizard's Close
  EXPECT_EQ(m_frame.GetFocusId(), 1105);
}

}  // namespace
