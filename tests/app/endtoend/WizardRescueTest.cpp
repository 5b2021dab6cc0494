// A whole rescue of the demo card as a user makes it, on a real display: the program's start-up runs
// in this process with the real controller, the card behind drive E: of a drive table, and the
// user's clicks and keys go to the real widgets: OK on the attention dialog, Next on the welcome
// page, the card's row in the drive list, Next on the confirmation, the scan, a tick cleared and a
// name changed in the result list, a folder given to the folder browser, the save, and Close on the
// finish page. Then the saved files are compared with the files the card was made from, the rebuilt
// AVCHD tree is read by libbluray, and the card is as it was. Each step's window lands in the
// build's screenshots/ folder for a person to look at.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <functional>
#include <iostream>
#include <fstream>
#include <map>

#include "app/ui/DialogWidget.h"
#include "app/ui/QtAccess.h"
#include "app/ui/TileView.h"
#include "app/wizard/MessageOpening.h"
#include "app/wizard/VeskaroApp.h"
#include "app/wizard/VeskaroDlg.h"
#include "tests/app/endtoend/UserScript.h"
#include "tests/app/support/ModalScript.h"
#include "tests/app/support/TestUser.h"
#include "tests/endtoend/DemoCardIndex.h"
#include "tests/support/Command.h"
#include "tests/support/ImageFile.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace endtoend {
namespace {

namespace fs = std::filesystem;
using testsupport::shellQuote;

const std::string kDemoCard = HALVOMEND_DEMO_CARD;
constexpr char kLetter = 'E';
constexpr int kWatchdogSeconds = 600;
const std::string kUnticked = "IMG_0004.TIF";
const std::string kRenamed = "Holiday at the beach.jpg";
const std::string kNewName = "Beach day.jpg";
const std::string kStreamFolder = "PRIVATE/AVCHD/BDMV/STREAM";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// "%08d" and the extension, as the save names a file without a name of its own.
bool IsNumberedName(const std::string& name, const std::string& extension) {
  return name.size() == 8 + extension.size() && name.find_first_not_of("0123456789") == 8 && EndsWith(name, extension);
}

// Every file below the folder by its digest, with its path relative to the folder.
std::multimap<std::string, std::string> SavedByDigest(const std::string& folder) {
  std::multimap<std::string, std::string> saved;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      saved.emplace(testsupport::fileDigest(entry.path().string()), fs::relative(entry.path(), folder).string());
  return saved;
}

// The window of a dialog of the program.
ui::detail::DialogWidget* WindowOf(const ui::Dialog& dialog) { return ui::detail::WidgetOf(dialog); }

template <class Dialog>
Dialog* ShownDialog() {
  QWidget* window = ShownWindow([](QWidget* widget) {
    auto* dialog = dynamic_cast<ui::detail::DialogWidget*>(widget);
    return dialog && dynamic_cast<Dialog*>(dialog->GetDialog());
  });
  return window ? dynamic_cast<Dialog*>(static_cast<ui::detail::DialogWidget*>(window)->GetDialog()) : nullptr;
}

// The wizard's window once it shows the step with no box over it, has the keyboard, and is as
// `also` asks.
QWidget* WizardAt(int step, const std::function<bool(CVeskaroDlg&)>& also = {}) {
  CVeskaroDlg* wizard = ShownDialog<CVeskaroDlg>();
  if (!wizard || wizard->m_nStep != step) return nullptr;
  QWidget* window = WindowOf(*wizard);
  if (QApplication::activeModalWidget() != window) return nullptr;
  if (!window->isActiveWindow()) {
    window->activateWindow();  // as a user clicks into the window before typing
    return nullptr;
  }
  return !also || also(*wizard) ? window : nullptr;
}

CVeskaroDlg& Wizard() { return *ShownDialog<CVeskaroDlg>(); }

// The editor of a name in the result list, once it holds the new name.
QLineEdit* RenameEditor() {
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  return editor && editor->text().toStdString() == kNewName ? editor : nullptr;
}

void Click(QWidget* widget, QPoint at = {}) {
  ASSERT_NE(widget, nullptr);
  QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
}

void ClickItem(const ui::Dialog& dialog, int id) { Click(ui::ItemWidgetOf(dialog, id)); }

// The view of a list control that is shown (the tiles or the report).
QAbstractItemView* ShownView(const ui::Dialog& dialog, int id) {
  for (QAbstractItemView* view : ui::ItemWidgetOf(dialog, id)->findChildren<QAbstractItemView*>())
    if (view->isVisible()) return view;
  return nullptr;
}

// A point of a part of the row (its check box, its picture) in the view's viewport.
QPoint PartOfRow(QAbstractItemView& view, int row, QStyle::SubElement part) {
  const QModelIndex index = view.model()->index(row, 0);
  view.scrollTo(index);
  auto* delegate = dynamic_cast<ui::detail::LabelDelegate*>(view.itemDelegateForIndex(index));
  if (!delegate) return view.visualRect(index).center();
  return delegate->PartRect(view, part, index).center();
}

int RowNamed(CWizardPage5& page, const std::string& name) {
  for (int row = 0; row < page.m_list.GetItemCount(); ++row)
    if (page.GetItemName(row) == name) return row;
  return -1;
}

int RowOfDrive(CWizardPage2& page, char letter) {
  for (int row = 0; row < page.m_list.GetItemCount(); ++row)
    if (page.m_list.GetItemData(row) == static_cast<unsigned char>(letter)) return row;
  return -1;
}

// The program's start-up, which refuses a user who may not open card devices: the card here is an
// image file of the test's own, which any user of the test may read.
class ProgramOnAnImage : public CVeskaroApp {
 protected:
  bool IsUserAnAdmin() override { return true; }
};

struct ResultRow {
  std::string name;
  bool ticked;
};

class WizardRescue : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"bd_list_titles", "cp"}) REQUIRE_TOOL(tool);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "the test runs on a display server";
    ASSERT_TRUE(fs::exists(kDemoCard)) << "the build makes the demo card (target demo_card)";
    testsupport::runOrFail("cp --sparse=always " + shellQuote(kDemoCard) + " " + shellQuote(card));
    fs::create_directories(destination);
    // The drive table as scripts/run writes it for the demo card.
    std::ofstream(table) << kLetter << ": " << card << " label=DEMO-CARD\n";
    fs::permissions(table, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read);
    environment.set("HALVOMEND_DRIVES", table);
  }

  // What the user does, step by step.
  std::vector<UserStep> Steps() {
    return {
        {"rescue-01-attention",
         [] {
           CMessageOpening* attention = ShownDialog<CMessageOpening>();
           return attention ? WindowOf(*attention) : nullptr;
         },
         [] { ClickItem(*ShownDialog<CMessageOpening>(), CMessageOpening::kOkButton); }},
        {"rescue-02-welcome", [] { return WizardAt(STEP_WELCOME); }, [] { ClickItem(Wizard(), IDC_NEXT); }},
        {"rescue-03-drives",
         [] {
           return WizardAt(STEP_DRIVE, [](CVeskaroDlg& wizard) { return RowOfDrive(wizard.m_page2, kLetter) >= 0; });
         },
         [] {
           CWizardPage2& page = Wizard().m_page2;
           QAbstractItemView* view = ShownView(page, CWizardPage2::kDriveList);
           ASSERT_NE(view, nullptr);
           Click(view->viewport(), PartOfRow(*view, RowOfDrive(page, kLetter), QStyle::SE_ItemViewItemText));
           ClickItem(Wizard(), IDC_NEXT);
         }},
        {"rescue-04-confirmation", [] { return WizardAt(STEP_CONFIRM); }, [] { ClickItem(Wizard(), IDC_NEXT); }},
        {"rescue-05-scanning", [] { return WizardAt(STEP_SCAN); }, nullptr, true},
        {"rescue-06-results",
         [] { return WizardAt(STEP_RESULTS, [](CVeskaroDlg& wizard) { return wizard.m_page5.m_bListReady; }); },
         [] { ClearTickOf(kUnticked); }},
        {"rescue-07-results-cleared",
         [] { return WizardAt(STEP_RESULTS); },
         [] { StartRenaming(kRenamed); }},
        {"rescue-08-results-renaming",
         [] { return WizardAt(STEP_RESULTS, [](CVeskaroDlg&) { return RenameEditor() != nullptr; }); },
         [] { QTest::keyClick(RenameEditor(), Qt::Key_Return); }},
        {"rescue-09-results-renamed",
         [] {
           return WizardAt(STEP_RESULTS, [](CVeskaroDlg& wizard) { return RowNamed(wizard.m_page5, kNewName) >= 0; });
         },
         [this] {
           KeepRows();
           ClickItem(Wizard(), IDC_NEXT);
         }},
        {"rescue-10-destination",
         [] { return WizardAt(STEP_DESTINATION); },
         [] { ClickItem(Wizard().m_page6, CWizardPage6::kBrowseButton); }},
        {"rescue-11-folder-browser",
         [] { return ShownWindow([](QWidget* window) { return qobject_cast<QFileDialog*>(window) != nullptr; }); },
         [this] { ChooseInBrowser(destination); }},
        {"rescue-12-destination-chosen",
         [this] {
           return WizardAt(STEP_DESTINATION, [this](CVeskaroDlg& wizard) {
             return wizard.m_page6.GetDestinationFolder() == destination;
           });
         },
         [this] {
           folderName = Wizard().m_page6.GetFolderName();
           ClickItem(Wizard(), IDC_NEXT);
         }},
        {"rescue-13-saving",
         [] { return WizardAt(STEP_DESTINATION, [](CVeskaroDlg& wizard) { return wizard.m_bSaving != 0; }); },
         nullptr, true},
        {"rescue-14-finish",
         [] { return WizardAt(STEP_FINISH); },
         [] {
           CWizardPage7& page = Wizard().m_page7;
           // No file manager is started when the wizard closes.
           if (page.IsDlgButtonChecked(CWizardPage7::kOpenFolderCheck) == ui::BST_CHECKED)
             ClickItem(page, CWizardPage7::kOpenFolderCheck);
           ClickItem(Wizard(), IDC_CANCEL_CLOSE);
         }},
    };
  }

  // A click on a part of the row of that name in the result list, which answers the row (-1 when
  // it is not listed).
  static int ClickRow(const std::string& name, QStyle::SubElement part) {
    CWizardPage5& page = Wizard().m_page5;
    const int row = RowNamed(page, name);
    QAbstractItemView* view = ShownView(page, CWizardPage5::kList);
    if (row < 0 || !view) return -1;
    Click(view->viewport(), PartOfRow(*view, row, part));
    return row;
  }

  // A click on the row's check box.
  static void ClearTickOf(const std::string& name) {
    const int row = ClickRow(name, QStyle::SE_ItemViewItemCheckIndicator);
    ASSERT_GE(row, 0) << name << " is not listed";
    EXPECT_FALSE(Wizard().m_page5.m_list.GetCheck(row)) << "the click did not clear the tick of " << name;
  }

  // A click on the row's picture, F2, and the new name typed over the old one.
  static void StartRenaming(const std::string& name) {
    const int row = ClickRow(name, QStyle::SE_ItemViewItemDecoration);
    ASSERT_GE(row, 0) << name << " is not listed";
    ASSERT_EQ(Wizard().m_page5.m_list.GetSelectedItem(), row);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "F2 opened no editor";
    editor->selectAll();
    QTest::keyClicks(editor, QString::fromStdString(kNewName));
  }

  // The folder's path put into the browser's line at once, as a paste does, and Enter. Typed key by
  // key, the path would open the line's completion list, which shows when the folder has been read
  // and takes the Enter away from the browser.
  static void ChooseInBrowser(const std::string& folder) {
    auto* browser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(browser, nullptr);
    auto* line = browser->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(line, nullptr);
    line->setFocus();
    line->setText(QString::fromStdString(folder));
    QTest::keyClick(line, Qt::Key_Return);
  }

  void KeepRows() {
    CWizardPage5& page = Wizard().m_page5;
    rows.clear();
    for (int row = 0; row < page.m_list.GetItemCount(); ++row)
      rows.push_back({page.GetItemName(row), page.m_list.GetCheck(row)});
  }

  testsupport::TempDir files;
  const std::string card = files.file("card.img");
  const std::string table = files.file("drives");
  const std::string destination = files.file("Rescued");
  testsupport::ScopedEnvironment environment;
  testsupport::TestUser user;
  testsupport::PrivateTemporaryFolder temporary;
  std::vector<ResultRow> rows;  // the result list as it was saved
  std::string folderName;       // under the destination, as page 6 showed it
};

TEST_F(WizardRescue, TheDemoCardIsRescuedThroughTheWizardsOwnControls) {
  const std::vector<DemoCardFile> cardFiles = readDemoCardIndex(kDemoCard + ".index");
  ASSERT_FALSE(cardFiles.empty());
  const std::string before = testsupport::fileDigest(card);

  UserScript script(Steps());
  {
    ModalWatchdog watchdog(kWatchdogSeconds);
    script.Start();
    ProgramOnAnImage program;
    program.InitInstance();
    ui::ClearPostedQuit();
    ASSERT_FALSE(watchdog.Fired()) << "the program never reached step " << script.Waiting();
  }
  ASSERT_TRUE(script.Finished()) << "the program ended before step " << script.Waiting();
  for (const std::string& step : script.Unphotographed()) ADD_FAILURE() << "no screenshot of " << step;
  for (const std::string& step : script.Skipped())
    std::cout << "passed too quickly to be photographed: " << step << "\n";

  // Everything ticked is in the first numbered folder under the folder name, byte for byte.
  const std::string target = destination + "/" + folderName + "/0001";
  ASSERT_FALSE(folderName.empty());
  ASSERT_TRUE(fs::is_directory(target)) << target;
  EXPECT_EQ(std::distance(fs::directory_iterator(destination + "/" + folderName), fs::directory_iterator()), 1);
  const std::multimap<std::string, std::string> saved = SavedByDigest(target);
  std::map<std::string, bool> ticked;
  for (const ResultRow& row : rows) ticked[row.name] = row.ticked;
  ASSERT_TRUE(ticked.count(kUnticked) && ticked.count(kNewName)) << "the result list lost a row";
  EXPECT_FALSE(ticked[kUnticked]);
  EXPECT_TRUE(ticked[kNewName]);

  for (const DemoCardFile& file : cardFiles) {
    SCOPED_TRACE(file.fate + " " + file.name);
    const auto [first, last] = saved.equal_range(file.digest);
    if (file.name == kUnticked) {
      EXPECT_EQ(first, last) << "the file whose tick was cleared was saved";
      continue;
    }
    ASSERT_EQ(std::distance(first, last), 1) << "not saved once with its bytes";
    const std::string& path = first->second;
    if (EndsWith(file.name, ".MTS")) {
      EXPECT_EQ(path.rfind(kStreamFolder + "/", 0), 0u) << path;
    } else if (EndsWith(file.name, ".MPO")) {
      EXPECT_EQ(path, "MPO/100/TQV00100.MPO");
    } else if (file.name == kRenamed) {
      EXPECT_EQ(path, kNewName);
    } else if (file.fate == "live") {
      EXPECT_EQ(path, file.name);
    } else if (file.fate == "deleted") {
      EXPECT_TRUE(isRecoveredName(path, file.name)) << path;
    } else {
      // Found by its content, under no name: numbered, with the extension of its kind.
      EXPECT_TRUE(IsNumberedName(path, file.name.substr(file.name.rfind('.')))) << path;
    }
  }
  // The rows ticked and nothing else, besides the AVCHD database the save rebuilt.
  size_t streams = 0;
  size_t others = 0;
  for (const auto& [digest, path] : saved) {
    if (path.rfind(kStreamFolder + "/", 0) == 0) ++streams;
    else if (path.rfind("PRIVATE/", 0) != 0) ++others;
  }
  size_t tickedRows = 0;
  for (const ResultRow& row : rows) tickedRows += row.ticked ? 1 : 0;
  EXPECT_EQ(streams + others, tickedRows);

  // libbluray reads the rebuilt tree: each saved stream is a clip of its titles.
  const std::string titles = testsupport::runOrFail("XDG_CACHE_HOME=" + shellQuote(files.file("cache")) +
                                                    " bd_list_titles -a " + shellQuote(target + "/PRIVATE/AVCHD") +
                                                    " 2>&1");
  size_t clips = 0;
  for (size_t at = titles.find("clips:"); at != std::string::npos; at = titles.find("clips:", at + 1))
    clips += std::stoul(titles.substr(at + 6));
  EXPECT_EQ(clips, streams) << titles;
  EXPECT_GE(streams, 3u);

  EXPECT_EQ(testsupport::fileDigest(card), before) << "the card was written";
}

}  // namespace
}  // namespace endtoend
