/*
 * Shows the catalog's drives in a two-column list and hands the chosen one to the wizard.
 * OnInitDialog only prepares the columns, so RefreshDriveList has to run before there is anything
 * to choose. It rebuilds the rows through AddDriveRow, which notes the row to select in
 * m_nSelected and stores each drive's letter as item data, where GetSelectedDrive finds it again.
 * The refresh button also sets the main window's Next, which RefreshDriveList leaves alone.
 */
#include "app/pages/WizardPage2.h"

#include "app/base/ResourceText.h"
#include "app/pages/FormatByteSize.h"
#include "app/pages/MainWindow.h"
#include "app/templates/DialogTemplates.h"
#include "app/ui/MessageLoop.h"
#include "app/ui/ThemeIcons.h"
#include "common/QzException.h"
#include "platform/ErrorCodes.h"

namespace {

enum : int {
  IDC_HEADING = 1210,
  IDC_LIST_CAPTION = 1211,
  IDC_NOTE = 1212,
  IDC_DRIVE_LIST = CWizardPage2::kDriveList,
  IDC_REFRESH = 1214,
};

constexpr unsigned kNotReadyString = 10221;
constexpr char kNotReadyFallback[] = "Drive Not Ready";
// Red is the low byte of the colour, so this is red and not blue.
constexpr ui::COLORREF kNoteColor = 0x0000FF;  // red
constexpr int kIconSize = 16;
constexpr int kDriveColumnWidth = 220;
constexpr int kCapacityColumnWidth = 355;

const char* IconName(DriveKind kind) {
  return kind == DriveKind::Removable ? "drive-removable-media" : "drive-harddisk";
}

// Relies on the key codes lying side by side, as in the Windows numbering: Page Up, Page Down,
// End, Home, Left, Up, Right, Down, from 0x21 to 0x28.
bool IsListKey(int key) { return key >= ui::VK_PRIOR && key <= ui::VK_DOWN; }

}  // namespace

CWizardPage2::CWizardPage2(ui::Dialog* parent)
    : CBaseDialog(IDD_PAGE2, parent),
      m_note(0xFFFFFF, ui::GetSysColor(ui::COLOR_BTNFACE)),
      m_pDrives(&SystemDriveCatalog()) {}

bool CWizardPage2::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  const ResourceTextEntry texts[] = {{IDC_REFRESH, 10119}, {IDC_HEADING, 10138}, {IDC_LIST_CAPTION, 10139}, {IDC_NOTE, 10201}};
  for (const ResourceTextEntry& text : texts) SetDlgItemTextFromResource(text.control, this, unsigned(text.string));
  std::string driveTitle, capacityTitle;
  // Without both column titles the page is given up and the message loop is asked to end with exit
  // code 0.
  if (!LoadResourceString(10140, driveTitle) || !LoadResourceString(10141, capacityTitle)) {
    ui::PostQuitMessage(0);
    return false;
  }
  m_list.InsertColumn(0, driveTitle, ui::LVCFMT_LEFT, kDriveColumnWidth);
  m_list.InsertColumn(1, capacityTitle, ui::LVCFMT_LEFT, kCapacityColumnWidth);
  for (const ResourceTextEntry& text : texts) m_fontCache.SetBoldFont(this, text.control, m_nFontSize);
  m_note.SetTextColor(kNoteColor);
  m_list.DeleteAllItems();
  m_list.SetExtendedStyle(ui::LVS_EX_FULLROWSELECT);
  return true;
}

void CWizardPage2::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Control(dx, IDC_DRIVE_LIST, m_list);
  ui::DDX_Control(dx, IDC_NOTE, m_note);
}

bool CWizardPage2::OnCommand(int id) {
  if (id != IDC_REFRESH) return CBaseDialog::OnCommand(id);
  OnBnClickedRefresh();
  return true;
}

// The list keeps to its arrows and page keys: any other key on it does nothing (no type-ahead
// search), and any other key on the refresh button refreshes.
bool CWizardPage2::PreTranslateMessage(const ui::KeyMessage& message) {
  const int focus = GetFocusId();
  switch (message.key) {
    case ui::VK_ESCAPE:
      return true;
    case ui::VK_TAB:
      if (focus != IDC_REFRESH) return CBaseDialog::PreTranslateMessage(message);
      // The main window's buttons lie outside this page, so Tab on the page's refresh button moves
      // the focus there explicitly.
      FocusMainWindowButton(*this, IDC_MAIN_BACK);
      return true;
    case ui::VK_RETURN:
      if (focus == IDC_DRIVE_LIST) {
        // Enter on the list acts as Next, so a drive can be chosen and confirmed from the
        // keyboard.
        RunMainWindowCommand(*this, IDC_MAIN_NEXT);
      } else if (focus == IDC_REFRESH) {
        OnBnClickedRefresh();
      } else {
        return CBaseDialog::PreTranslateMessage(message);
      }
      return true;
    default:
      if (IsListKey(message.key)) return CBaseDialog::PreTranslateMessage(message);
      if (focus == IDC_REFRESH) OnBnClickedRefresh();
      else if (focus != IDC_DRIVE_LIST) return CBaseDialog::PreTranslateMessage(message);
      return true;
  }
}

int CWizardPage2::RefreshDriveList() {
  ShowItem(IDC_NOTE, false);
  // The list works with a plain pointer to the images, so it lets go of them before the assignment
  // below destroys the old ImageList.
  m_list.SetImageList(nullptr, ui::LVSIL_SMALL);
  m_list.DeleteAllItems();
  m_bSelected = 0;
  m_images = std::make_unique<ui::ImageList>(kIconSize, kIconSize);
  m_list.SetImageList(m_images.get(), ui::LVSIL_SMALL);

  // Must come before the mask is read, because it decides whether fixed disks have letters in it.
  m_pDrives->ListFixedDisks(m_bListFixed != 0);
  const uint32_t present = m_pDrives->GetLogicalDrives();
  int row = 0;
  for (char letter = 'C'; letter <= 'Z'; ++letter) {  // A: and B: are never listed
    // Bit 0 stands for 'A', so 'E' is tested with 1 << 4, or 0x10.
    if (!(present & (1u << (letter - 'A')))) continue;
    const DriveKind kind = m_pDrives->GetDriveKind(letter);
    // The row number advances only for a drive that is listed, so skipped letters leave no gaps.
    // Fixed disks need m_bListFixed here as well, and DriveKind::Other is never listed.
    if (kind == DriveKind::Removable || (kind == DriveKind::Fixed && m_bListFixed)) AddDriveRow(row++, letter, kind);
  }

  if (m_list.GetItemCount() == 0) {
    ShowItem(IDC_NOTE, true);
  } else {
    m_list.SelectItem(m_nSelected);
  }
  m_list.SetFocus();
  UpdateData(false);
  return m_list.GetItemCount();
}

// The row keeps its letter as its data: the name it shows need not end in it.
void CWizardPage2::AddDriveRow(int row, char letter, DriveKind kind) {
  std::string name = m_pDrives->GetDisplayName(letter);
  // A drive without a display name is still listed, for instance as "E:".
  if (name.empty()) name = std::string(1, letter) + ":";
  const int image = m_images->Add(ui::GetThemeIcon(IconName(kind), kIconSize));
  m_list.InsertItem(row, name, image);
  m_list.SetItemData(row, static_cast<unsigned char>(letter));
  // Needs the row to be in the list already, since it writes the capacity or the error into column
  // 1.
  const bool readable = GetDriveCapacityText(letter, row);
  // The first removable drive whose capacity can be read is chosen; a fixed disk never is.
  if (readable && kind == DriveKind::Removable && !m_bSelected) {
    m_nSelected = row;
    m_bSelected = 1;
  }
}

void CWizardPage2::OnBnClickedRefresh() {
  const int rows = RefreshDriveList();
  // Next is also disabled again here when the last drive has gone since the previous refresh.
  EnableMainWindowButton(*this, IDC_MAIN_NEXT, rows >= 1);
}

char CWizardPage2::GetSelectedDrive(uint64_t& capacity) {
  UpdateData(true);
  const int row = m_list.GetSelectedItem();
  if (row < 0) return 0;
  const char letter = static_cast<char>(m_list.GetItemData(row));
  // An unreadable drive still answers its letter, with capacity 0; callers tell it from "none
  // chosen" by the letter, not by the capacity.
  capacity = GetDriveCapacity(letter);
  return letter;
}

uint64_t CWizardPage2::GetDriveCapacity(char letter) {
  try {
    return m_pDrives->GetCapacity(letter);
  } catch (const QzIOException&) {
    return 0;
  }
}

// Reading and formatting come before the cell is written, so when GetCapacity throws, the cell
// receives only the error text. An empty drive gets the translatable not-ready text, other errors
// their own description. The answer decides whether AddDriveRow may choose the row.
bool CWizardPage2::GetDriveCapacityText(char letter, int row) {
  try {
    m_list.SetItemText(row, 1, FormatByteSize(m_pDrives->GetCapacity(letter)));
    return true;
  } catch (const QzIOException& error) {
    m_list.SetItemText(row, 1, error.getErrorCode() == ERROR_NOT_READY ? GetDriveNotReadyText() : error.toString());
    return false;
  }
}

std::string CWizardPage2::GetDriveNotReadyText() {
  std::string text = kNotReadyFallback;
  LoadResourceString(kNotReadyString, text);
  return text;
}

void CWizardPage2::ReleaseDriveImages() {
  // The list is detached first so that it never points at freed images; without a window there is
  // nothing to detach. The next refresh makes a new ImageList.
  if (m_list.HasWindow()) m_list.SetImageList(nullptr, ui::LVSIL_SMALL);
  m_images.reset();
}
