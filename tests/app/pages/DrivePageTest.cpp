// The drive page: which drives it lists, with which capacity text, which row it chooses, what it
// shows without any drive, and its keys; and the system's drives as it lists them.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeView>
#include <QWidget>

#include <fstream>
#include <string>
#include <vector>

#include "app/pages/FormatByteSize.h"
#include "app/pages/WizardPage2.h"
#include "tests/app/pages/EmptyReader.h"
#include "tests/app/pages/PageFixture.h"
#include "tests/app/pages/ScriptedDrives.h"
#include "tests/support/ImageFile.h"
#include "tests/support/ScopedDrive.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kNote = 1212;
constexpr int kRefresh = 1214;
constexpr uint64_t kCard = 31'914'983'424ull;
constexpr uint64_t kDisk = 500'107'862'016ull;
constexpr int kCellPadding = 12;  // the margins of a cell's text, with room to spare

struct Row {
  std::string name;
  std::string capacity;
  char letter;
  bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
  return out << "{" << row.name << ", " << row.capacity << ", " << row.letter << "}";
}

class DrivePage : public PageFixture<CWizardPage2> {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    m_page.SetDriveCatalog(m_drives);
  }

  std::vector<Row> Rows() {
    std::vector<Row> rows;
    for (int row = 0; row < m_page.m_list.GetItemCount(); ++row) {
      rows.push_back({m_page.m_list.GetItemText(row, 0), m_page.m_list.GetItemText(row, 1),
                      static_cast<char>(m_page.m_list.GetItemData(row))});
    }
    return rows;
  }

  int Refresh(bool hddMode) {
    m_page.m_bListFixed = hddMode ? 1 : 0;
    return m_page.RefreshDriveList();
  }

  ScriptedDrives m_drives{{
      {'A', DriveKind::Removable, "Floppy (A:)", 1'474'560},
      {'B', DriveKind::Removable, "Floppy (B:)", 1'474'560},
      {'C', DriveKind::Fixed, "System (C:)", kDisk},
      {'D', DriveKind::Other, "DVD (D:)", 4'700'000'000},
      {'E', DriveKind::Removable, "Card reader (E:)", 0, 21},
      {'F', DriveKind::Removable, "CANON_DC (F:)", kCard},
      {'G', DriveKind::Fixed, "Backup (G:)", 0, 5},
      {'H', DriveKind::Removable, "Generic STORAGE DEVICE (H:)", 8'010'072'064},
  }};
  const std::string kNotReady = "The drive is not ready. Is a card in it?";
};

TEST_F(DrivePage, ListsTheCardsAndChoosesTheFirstReadableOne) {
  EXPECT_EQ(Refresh(false), 3);
  EXPECT_FALSE(m_drives.m_bFixedListed);
  EXPECT_EQ(Rows(), (std::vector<Row>{{"Card reader (E:)", kNotReady, 'E'},
                                      {"CANON_DC (F:)", "29.723 GB", 'F'},
                                      {"Generic STORAGE DEVICE (H:)", "7.460 GB", 'H'}}));
  EXPECT_EQ(m_page.m_list.GetSelectedItem(), 1);
  EXPECT_EQ(m_page.m_nSelected, 1);
  EXPECT_FALSE(m_page.IsItemVisible(kNote));
  EXPECT_EQ(m_page.GetFocusId(), CWizardPage2::kDriveList);
  ASSERT_TRUE(m_page.m_images);
  EXPECT_EQ(m_page.m_images->GetImageCount(), 3);

  uint64_t capacity = 0;
  EXPECT_EQ(m_page.GetSelectedDrive(capacity), 'F');
  EXPECT_EQ(capacity, kCard);
}

TEST_F(DrivePage, InHddModeListsFixedDisksTooButNeverChoosesOne) {
  EXPECT_EQ(Refresh(true), 5);
  EXPECT_TRUE(m_drives.m_bFixedListed);
  EXPECT_EQ(Rows(), (std::vector<Row>{{"System (C:)", FormatByteSize(kDisk), 'C'},
                                      {"Card reader (E:)", kNotReady, 'E'},
                                      {"CANON_DC (F:)", "29.723 GB", 'F'},
                                      {"Backup (G:)", "Access is denied.", 'G'},
                                      {"Generic STORAGE DEVICE (H:)", "7.460 GB", 'H'}}));
  EXPECT_EQ(m_page.m_list.GetSelectedItem(), 2);

  // Only fixed disks: the row kept from before is chosen while it exists, row 0 at first.
  m_drives.m_drives = {{'C', DriveKind::Fixed, "System (C:)", kDisk}, {'G', DriveKind::Fixed, "Backup (G:)", kDisk}};
  EXPECT_EQ(Refresh(true), 2);
  EXPECT_EQ(m_page.m_list.GetSelectedItem(), -1);  // row 2 is gone
  CWizardPage2 fresh;
  WizardFrame frame({&fresh});
  ASSERT_TRUE(frame.Create(nullptr));
  fresh.SetDriveCatalog(m_drives);
  fresh.m_bListFixed = 1;
  EXPECT_EQ(fresh.RefreshDriveList(), 2);
  EXPECT_EQ(fresh.m_list.GetSelectedItem(), 0);
}

TEST_F(DrivePage, ACardThatIsNotReadyIsListedButNotChosen) {
  m_drives.m_drives = {{'E', DriveKind::Removable, "Card reader (E:)", 0, 21},
                       {'F', DriveKind::Removable, "", kCard}};  // no name to show: its letter
  EXPECT_EQ(Refresh(false), 2);
  EXPECT_EQ(Rows(), (std::vector<Row>{{"Card reader (E:)", kNotReady, 'E'}, {"F:", "29.723 GB", 'F'}}));
  EXPECT_EQ(m_page.m_list.GetSelectedItem(), 1);

  // Chosen by hand, it has no capacity, which the main dialog refuses.
  m_page.m_list.SelectItem(0);
  uint64_t capacity = 7;
  EXPECT_EQ(m_page.GetSelectedDrive(capacity), 'E');
  EXPECT_EQ(capacity, 0u);
}

TEST_F(DrivePage, WithoutAnyDriveTheNoteShowsAndNextIsDisabled) {
  m_drives.m_drives = {{'A', DriveKind::Removable, "Floppy (A:)", 1'474'560}, {'C', DriveKind::Fixed, "System (C:)", kDisk}};
  m_frame.EnableItem(1104, true);
  m_page.OnBnClickedRefresh();
  EXPECT_EQ(m_page.m_list.GetItemCount(), 0);
  EXPECT_TRUE(m_page.IsItemVisible(kNote));
  EXPECT_EQ(m_page.GetDlgItemText(kNote), "No memory card was found. Put the card into the reader and click Refresh.");
  EXPECT_FALSE(m_frame.IsItemEnabled(1104));
  uint64_t capacity = 7;
  EXPECT_EQ(m_page.GetSelectedDrive(capacity), 0);
  EXPECT_EQ(capacity, 7u);

  // A card put in: the note goes and Next comes back.
  m_drives.m_drives.push_back({'F', DriveKind::Removable, "CANON_DC (F:)", kCard});
  m_page.OnBnClickedRefresh();
  EXPECT_FALSE(m_page.IsItemVisible(kNote));
  EXPECT_TRUE(m_frame.IsItemEnabled(1104));
}

// The letter is the row's own, whatever its name ends in.
TEST_F(DrivePage, TheLetterComesFromTheRowNotFromItsName) {
  m_drives.m_drives = {{'K', DriveKind::Removable, "SD card (E:) of the camera", kCard}};
  EXPECT_EQ(Refresh(false), 1);
  uint64_t capacity = 0;
  EXPECT_EQ(m_page.GetSelectedDrive(capacity), 'K');
  EXPECT_EQ(capacity, kCard);
}

TEST_F(DrivePage, ItsTextsColumnsAndNotReadyText) {
  EXPECT_EQ(m_page.GetDlgItemText(1210), "Choose the memory card");
  EXPECT_EQ(m_page.GetDlgItemText(kRefresh), "Refresh");
  EXPECT_EQ(m_page.m_list.GetColumnCount(), 2);
  EXPECT_EQ(m_page.m_list.GetExtendedStyle(), ui::LVS_EX_FULLROWSELECT);
  EXPECT_EQ(m_page.m_note.m_crText, 0x0000FFu);
  EXPECT_EQ(ui::ItemWidgetOf(m_page, kRefresh)->font().weight(), QFont::Bold);
  EXPECT_EQ(m_page.GetDriveNotReadyText(), kNotReady);
  // It fits the capacity column, which shows it in the list's font.
  auto* report = ui::ItemWidgetOf(m_page, CWizardPage2::kDriveList)->findChild<QTreeView*>();
  ASSERT_TRUE(report);
  EXPECT_LE(QFontMetrics(report->font()).horizontalAdvance(QString::fromStdString(kNotReady)) + kCellPadding,
            report->header()->sectionSize(1));
  m_library.Without({10221});
  EXPECT_EQ(m_page.GetDriveNotReadyText(), "Drive Not Ready");
}

TEST_F(DrivePage, KeysOnTheListAndTheRefreshButton) {
  Refresh(false);
  m_page.m_list.SetFocus();
  Press(Qt::Key_Down);  // the arrows move the selection
  EXPECT_EQ(m_page.m_list.GetSelectedItem(), 2);
  Press(Qt::Key_E);  // no type-ahead search
  EXPECT_EQ(m_page.m_list.GetSelectedItem(), 2);
  Press(Qt::Key_Escape);  // never reaches the wizard
  Press(Qt::Key_Return);  // Next of the wizard
  EXPECT_EQ(m_frame.m_commands, std::vector<int>{1104});

  m_page.SetItemFocus(kRefresh);
  const int listings = m_drives.m_nListings;
  Press(Qt::Key_Return);  // refreshes, which gives the list the focus
  EXPECT_EQ(m_drives.m_nListings, listings + 1);
  m_page.SetItemFocus(kRefresh);
  Press(Qt::Key_R);  // any other key on it refreshes too
  EXPECT_EQ(m_drives.m_nListings, listings + 2);
  m_frame.EnableItem(1103, true);
  m_page.SetItemFocus(kRefresh);
  Press(Qt::Key_Tab);  // to the wizard's Back
  EXPECT_EQ(m_frame.GetFocusId(), 1103);
  EXPECT_EQ(m_drives.m_nListings, listings + 2);
  EXPECT_EQ(m_frame.m_commands, std::vector<int>{1104});
}

// The system's drives: image files of a drive table and a reader without a card, as the program
// lists them. The image is only read.
class SystemDrivePage : public PageFixture<CWizardPage2> {
 protected:
  void SetUp() override {
    testsupport::createImage(m_dir.file("canon.img"), kImageBytes);
    testsupport::createImage(m_dir.file("floppy.img"), 1'474'560);
    std::ofstream(m_dir.file("drives")) << "A: " << m_dir.file("floppy.img") << "\n"
                                        << "E: " << m_dir.file("canon.img") << " label=CANON_DC\n";
    m_environment.set("HALVOMEND_DRIVES", m_dir.file("drives"));
    PageFixture::SetUp();
  }

  // The row of the letter, -1 when it is not listed; the machine's own cards may be listed too.
  int RowOf(char letter) {
    for (int row = 0; row < m_page.m_list.GetItemCount(); ++row) {
      if (m_page.m_list.GetItemData(row) == static_cast<unsigned char>(letter)) return row;
    }
    return -1;
  }

  static constexpr uint64_t kImageBytes = 48 * 1024 * 1024 + 3 * 512;
  testsupport::TempDir m_dir;
  testsupport::ScopedEnvironment m_environment;
  const testsupport::ScopedDrive m_reader{testsupport::providedDrive('F', std::make_shared<EmptyReader>())};
};

TEST_F(SystemDrivePage, ListsAnImageWithItsSizeAndAReaderWithoutACardAsNotReady) {
  const std::string before = testsupport::fileDigest(m_dir.file("canon.img"));
  EXPECT_GE(m_page.RefreshDriveList(), 2);
  EXPECT_EQ(RowOf('A'), -1);
  const int card = RowOf('E');
  const int reader = RowOf('F');
  ASSERT_GE(card, 0);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(m_page.m_list.GetItemText(card, 0), "CANON_DC (E:)");
  EXPECT_EQ(m_page.m_list.GetItemText(card, 1), FormatByteSize(kImageBytes));
  EXPECT_EQ(m_page.m_list.GetItemText(reader, 0), "Removable Disk (F:)");
  EXPECT_EQ(m_page.m_list.GetItemText(reader, 1), m_page.GetDriveNotReadyText());
  EXPECT_NE(m_page.m_list.GetSelectedItem(), reader);

  m_page.m_list.SelectItem(card);
  uint64_t capacity = 0;
  EXPECT_EQ(m_page.GetSelectedDrive(capacity), 'E');
  EXPECT_EQ(capacity, kImageBytes);
  EXPECT_EQ(testsupport::fileDigest(m_dir.file("canon.img")), before);
}

}  // namespace
