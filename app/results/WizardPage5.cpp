/*
 * Fills the result list and keeps the ticks, their count and their total size in step with it. A
 * listing runs from ClearResults through an AddResultItem per file to OnRescueFinished, which
 * turns redrawing on and sets m_bListReady. From then on a changed tick reaches its ResultItem
 * through OnNotify and adjusts the totals, while the select-all and clear-all boxes change the
 * rows in bulk and recount. Row i of the list and m_items[i] describe the same file, which the
 * queries for the save rely on.
 */
#include "app/results/WizardPage5.h"

#include <algorithm>
#include <array>

#include "app/base/ResourceText.h"
#include "app/pages/FormatByteSize.h"
#include "app/templates/DialogTemplates.h"
#include "app/ui/MessageLoop.h"
#include "app/ui/WaitCursor.h"
#include "common/BoundedText.h"

namespace {

constexpr unsigned kTitleText = 10157;
constexpr unsigned kPlayText = 10121;
constexpr unsigned kStopText = 10122;
constexpr unsigned kSelectAllText = 10153;
constexpr unsigned kDeselectAllText = 10154;
constexpr unsigned kSizeLabel = 10155;
constexpr unsigned kCountLabel = 10156;
constexpr unsigned kNameColumn = 10158;
constexpr unsigned kSizeColumn = 10159;
constexpr unsigned kStatusColumn = 10160;

constexpr ui::COLORREF kTitleColor = 0xFF0000;  // blue
constexpr ui::COLORREF kWhite = 0xFFFFFF;
// Where the page puts the list and the preview button, in pixels.
constexpr ui::Rect kListRect{2, 30, 2 + 388, 30 + 228};
constexpr ui::Rect kPreviewButtonRect{424, 245, 424 + 150, 245 + 30};
constexpr int kControlGap = 4;  // between a control placed in pixels and the template's around it
constexpr int kPreparedRows = 10000;
constexpr size_t kMaxRowTextBytes = 259;
constexpr char kNoSize[] = "0KB";

}  // namespace

// The image list and the drawing canvas both take kTileSize, so a tile drawn on the one fits the
// other.
CWizardPage5::CWizardPage5(ui::Dialog* parent)
    : CBaseDialog(IDD_PAGE5, parent),
      m_preview(this),
      m_thumbs(kTileSize.cx, kTileSize.cy),
      m_hMemDC(kTileSize),
      m_title(kWhite, ui::GetSysColor(ui::COLOR_BTNFACE)) {}

CWizardPage5::~CWizardPage5() = default;

void CWizardPage5::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Control(dx, kTitle, m_title);
  ui::DDX_Control(dx, kList, m_list);
}

bool CWizardPage5::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  // The page cannot work with a text missing, so the message loop is told to end.
  if (!LoadTexts()) {
    ui::PostQuitMessage(0);
    return false;
  }
  SetFonts();
  m_title.SetTextColor(kTitleColor);
  m_list.SetExtendedStyle(ui::LVS_EX_CHECKBOXES | ui::LVS_EX_FULLROWSELECT);
  m_list.EnableToolTips(true);
  m_list.SetItemCount(kPreparedRows);
  // Tips need this mask, and it matches the spots where a right click opens the rename menu: the
  // icon or the label, not the empty part of a row.
  m_list.m_wHitMask = ui::LVHT_ONITEMICON | ui::LVHT_ONITEMLABEL;
  m_list.SetLabelForbiddenCharacters(kForbiddenNameCharacters);
  m_list.SetLabelEditHandler([this](int row, const std::string& text) { return OnLvnEndlabeleditResultList(row, text); });

  CreatePreviewWindow();
  // The thumbnails' drawing surface is a picture of its own; the control only keeps its place.
  MoveItem(kTileSurface, {0, 0, kTileSize.cx, kTileSize.cy});
  ShowItem(kTileSurface, false);
  // The list and the button are placed in pixels over the template's controls: the list ends above
  // the check boxes under it, the summary lines end left of the button.
  MoveItem(kPreviewButton, kPreviewButtonRect);
  ui::Rect list = kListRect;
  // The list ends at 258 unless the check box begins too high: with its top at 250, the list ends
  // at 246.
  list.bottom = std::min(list.bottom, GetItemRect(kSelectAll).top - kControlGap);
  MoveItem(kList, list);
  for (int id : {kSizeLine, kCountLine}) {
    ui::Rect line = GetItemRect(id);
    line.right = std::min(line.right, kPreviewButtonRect.left - kControlGap);
    MoveItem(id, line);
  }
  CreateRenameMenu();
  return true;
}

// The texts of the controls and members, and the columns; false at the first string missing.
bool CWizardPage5::LoadTexts() {
  static constexpr std::array<ResourceTextEntry, 4> kTexts{{
      {kTitle, kTitleText}, {kPreviewButton, kPlayText}, {kSelectAll, kSelectAllText}, {kDeselectAll, kDeselectAllText}}};
  if (!SetDlgItemTextsFromTable(kTexts, this)) return false;
  if (!LoadResourceString(kPlayText, m_strPlayText) || !LoadResourceString(kCountLabel, m_strCountLabel) ||
      !LoadResourceString(kSizeLabel, m_strSizeLabel) || !LoadResourceString(kStopText, m_strStopText))
    return false;
  std::string name, size, status;
  if (!LoadResourceString(kNameColumn, name) || !LoadResourceString(kSizeColumn, size)) return false;
  // The status column exists only in operator mode, and InsertResultRow adds its third text by the
  // same flag, so m_bOperatorMode has to be set before the dialog is initialised.
  if (m_bOperatorMode && !LoadResourceString(kStatusColumn, status)) return false;
  m_list.InsertColumn(0, name, ui::LVCFMT_LEFT, 180);
  m_list.InsertColumn(1, size, ui::LVCFMT_RIGHT, 90);
  if (m_bOperatorMode) m_list.InsertColumn(2, status, ui::LVCFMT_RIGHT, 80);
  return true;
}

void CWizardPage5::SetFonts() {
  for (int id : {kTitle, kPreviewButton}) m_fontCache.SetBoldFont(this, id, m_nFontSize);
  for (int id : {kSelectAll, kDeselectAll, kSizeLine, kCountLine}) m_fontCache.SetBoldFont(this, id, m_nFontSize - 1);
}

bool CWizardPage5::OnCommand(int id) {
  switch (id) {
    case kSelectAll:
      OnBnClickedSelectAll();
      return true;
    case kDeselectAll:
      OnBnClickedDeselectAll();
      return true;
    case kPreviewButton:
      OnBnClickedPreview();
      return true;
    case kRenameCommand:
      // While the menu is open the command is passed over here, because OnNMRClickResultList
      // starts the rename itself from the menu's return value.
      if (!m_bRenameMenuOpen) OnMenuRename();
      return true;
    default:
      return CBaseDialog::OnCommand(id);
  }
}

long CWizardPage5::OnNotify(int id, const ui::Notification& notification) {
  if (id != kList) return 0;
  switch (notification.code) {
    case ui::NotifyCode::ItemChanged:
      OnLvnItemchangedResultList(notification.item);
      break;
    case ui::NotifyCode::DoubleClick:
      OnNMDblclkResultList(notification.item);
      break;
    case ui::NotifyCode::RightClick:
      OnNMRClickResultList(notification.point);
      break;
  }
  return 0;
}

// Enter previews, ticks or plays by where the focus is, F2 renames, Escape does nothing; while a
// label is edited, Enter and Escape end the editing. The characters a name cannot hold never reach
// the label editor (its validator drops them), whatever the keyboard's layout.
bool CWizardPage5::PreTranslateMessage(const ui::KeyMessage& message) {
  if (m_list.IsEditingLabel()) {
    if (message.key != ui::VK_RETURN && message.key != ui::VK_ESCAPE) return CBaseDialog::PreTranslateMessage(message);
    m_list.EndEditLabel(message.key == ui::VK_RETURN);
    return true;
  }
  const int focus = GetFocusId();
  switch (message.key) {
    case ui::VK_RETURN:
      if (focus == kList) ShowSelectedPreview();
      else if (focus == kSelectAll) OnBnClickedSelectAll();
      else if (focus == kDeselectAll) OnBnClickedDeselectAll();
      else if (focus == kPreviewButton) OnBnClickedPreview();
      else return CBaseDialog::PreTranslateMessage(message);
      return true;
    case ui::VK_ESCAPE:
      return true;
    case ui::VK_F2:
      if (focus != kList) return CBaseDialog::PreTranslateMessage(message);
      OnMenuRename();
      return true;
    default:
      return CBaseDialog::PreTranslateMessage(message);
  }
}

// Redrawing stays off until OnRescueFinished turns it on again. With m_bListReady false, change
// notices from rows being inserted are ignored, as AddResultItem counts those ticks itself.
void CWizardPage5::ClearResults() {
  ResetImageList();
  m_bListReady = false;
  m_list.SetRedraw(false);
  UpdateData(false);
  m_items.clear();
  m_nItemCount = 0;
  m_nThumbCount = 0;
  m_nCheckedCount = 0;
  m_nCheckedSize = 0;
}

// The item goes to the end of m_items, so row must be the next free index, or rows and items no
// longer match. A null record adds neither a row nor an item.
void CWizardPage5::AddResultItem(int row, const std::shared_ptr<ARCHIVE_FILE_INFO>& record, const char* thumbnailPath,
                                 uint32_t archiveIndex) {
  if (!record) return;
  const PreviewFileType type = InsertResultRow(*record, thumbnailPath, row);
  // The tick is 1 because InsertResultRow inserts the row ticked.
  const ResultItem item{archiveIndex, 1, record->rescueKind == RESCUE_KIND_PLUGIN_RESTORE ? 1 : 0, record->fileSize, type};
  m_items.push_back(item);
  RecordChecked(item, 1);
  ++m_nItemCount;
}

// The kind comes from fileName, while the text shown prefers longFileName and falls back to
// fileName when that is empty. An image of -1 means the row gets none.
PreviewFileType CWizardPage5::InsertResultRow(const ARCHIVE_FILE_INFO& record, const char* thumbnailPath, int row) {
  const PreviewFileType type = GetFileTypeByExtension(record.fileName);
  std::string text = MakeDisplayName(record.longFileName[0] ? record.longFileName : record.fileName);
  // Cuts the name to 259 bytes at most, moving back to a character boundary so that no multi-byte
  // character is split.
  text.resize(characterBoundaryAtOrBefore(text.c_str(), std::min(text.size(), kMaxRowTextBytes)));
  const std::string sizeText = FormatByteSize(record.fileSize);
  const bool damaged = record.rescueKind == RESCUE_KIND_PLUGIN_RESTORE;
  const bool hasThumbnailPath = thumbnailPath && *thumbnailPath;

  int image = -1;
  if (type == FT_AVCHD) {
    image = m_bThumbnails ? m_nMtsImage : -1;
  } else if (type == FT_IMAGE && hasThumbnailPath) {
    // A picture past the limit, or one whose thumbnail fails, falls back to its file icon. The
    // counter rises in each case, so it counts attempts and not thumbnails made.
    if (m_nThumbCount < kMaxThumbnails) image = MakeThumbnail(thumbnailPath, damaged);
    if (image < 0) image = GetShellIconImage(text.c_str());
    ++m_nThumbCount;
  } else if (m_bThumbnails) {
    // A picture whose copy could not be restored shows its file icon, like any other file.
    image = GetShellIconImage(text.c_str());
  }

  std::vector<std::string> columns{text, sizeText};
  if (m_bOperatorMode) columns.push_back(std::string(1, ' ').append(std::to_string(record.rescueKind)));
  m_list.InsertItem(row, columns, image, true);
  // The size is the tip of the name cell because the icon view, the only one with tips on, has no
  // size column.
  m_list.SetCellTipText(row, 0, sizeText);
  return type;
}

bool CWizardPage5::MakesThumbnails() const { return m_bThumbnails && m_nThumbCount < kMaxThumbnails; }

void CWizardPage5::OnRescueFinished() {
  m_list.SetRedraw(true);
  m_bListReady = true;
  m_list.SetFocus();
  UpdateCheckedSummary();
  m_list.ScrollToTop();
  // Goes to the other view and back, so the list is switched and arranged anew even though the
  // chosen view stays the same. ShowView leaves m_bReportView alone, so both calls read the same
  // value.
  ShowView(!m_bReportView);
  ShowView(m_bReportView);
  // The two icon vectors are emptied together; the next listing looks its icons up afresh.
  m_iconKeys.clear();
  m_iconImages.clear();
  UpdateData(false);
}

void CWizardPage5::RecordChecked(const ResultItem& item, int sign) {
  m_nCheckedCount += sign;
  // Unsigned arithmetic wraps, so adding 0 - nSize subtracts: a total of 700 and a size of 200
  // give 500.
  m_nCheckedSize += sign > 0 ? item.nSize : 0 - item.nSize;
}

// Every row's tick into its item, counted once.
void CWizardPage5::UpdateCheckedSummary() {
  const int rows = m_list.GetItemCount();
  // An empty list gets only its size line. ShowCheckedSummary would find 0 ticked of 0 rows to be
  // both all and none, and would tick and disable both boxes.
  if (rows == 0) {
    SetDlgItemText(kSizeLine, m_strSizeLabel + " :" + kNoSize);
    return;
  }
  m_nCheckedCount = 0;
  m_nCheckedSize = 0;
  // Both bounds are needed, since the rows and m_items are cleared in separate steps.
  for (int row = 0; row < rows && row < int(m_items.size()); ++row) {
    ResultItem& item = m_items[size_t(row)];
    item.bChecked = m_list.GetCheck(row) ? 1 : 0;
    if (item.bChecked) RecordChecked(item, 1);
  }
  ShowCheckedSummary();
}

// One row's tick changed (or its selection, which leaves the summary as it is).
void CWizardPage5::OnLvnItemchangedResultList(int row) {
  if (!m_bListReady || row < 0 || row >= int(m_items.size())) return;
  ResultItem& item = m_items[size_t(row)];
  const int checked = m_list.GetCheck(row) ? 1 : 0;
  // Only a real change passes, so a repeated notice for the same tick cannot count its size twice.
  if (checked == item.bChecked) return;
  item.bChecked = checked;
  RecordChecked(item, checked ? 1 : -1);
  ShowCheckedSummary();
}

// All ticked: tick-all is ticked and disabled; none: clear-all is; else both are enabled and clear.
void CWizardPage5::ShowCheckedSummary() {
  const int rows = m_list.GetItemCount();
  const int checked = m_nCheckedCount;
  const std::string sizeText = checked == 0 ? std::string(kNoSize) : FormatByteSize(m_nCheckedSize);
  SetDlgItemText(kCountLine, m_strCountLabel + " : " + std::to_string(checked));
  EnableItem(kSelectAll, checked != rows);
  CheckDlgButton(kSelectAll, checked == rows ? ui::BST_CHECKED : ui::BST_UNCHECKED);
  EnableItem(kDeselectAll, checked != 0);
  CheckDlgButton(kDeselectAll, checked == 0 ? ui::BST_CHECKED : ui::BST_UNCHECKED);
  SetDlgItemText(kSizeLine, m_strSizeLabel + " :" + sizeText);
}

void CWizardPage5::SetAllChecks(bool checked) {
  // Keeps OnLvnItemchangedResultList from updating the summary for each row; UpdateCheckedSummary
  // then reads the ticks back in one pass, and only afterwards are single changes followed again.
  m_bListReady = false;
  ui::SetWaitCursor(true);
  const int rows = m_list.GetItemCount();
  for (int row = 0; row < rows; ++row) m_list.SetCheck(row, checked);
  UpdateCheckedSummary();
  ui::SetWaitCursor(false);
  m_bListReady = true;
  // For an empty list the summary leaves the boxes untouched, so the opposite one is cleared here.
  CheckDlgButton(checked ? kDeselectAll : kSelectAll, ui::BST_UNCHECKED);
}

void CWizardPage5::OnBnClickedSelectAll() { SetAllChecks(true); }

void CWizardPage5::OnBnClickedDeselectAll() { SetAllChecks(false); }

void CWizardPage5::SetViewMode(bool report) {
  m_bReportView = report ? 1 : 0;
  ShowView(report);
}

void CWizardPage5::ShowView(bool report) {
  // Report view shows the size in its own column, so the tips are switched off there.
  m_list.EnableToolTips(!report);
  m_list.SetView(report ? ui::LV_VIEW_DETAILS : ui::LV_VIEW_ICON);
  m_list.Arrange();
}

// More than a count: UpdatePreviewLayout stops a playing preview and makes the preview window
// anew, so calling this changes what is on the screen.
int CWizardPage5::CountCheckedRows() {
  int count = 0;
  for (int row = 0; row < m_list.GetItemCount(); ++row) count += m_list.GetCheck(row) ? 1 : 0;
  UpdatePreviewLayout();
  return count;
}

// Asks the list itself for the ticks, unlike the two queries below, which read bChecked and so
// depend on the items being up to date.
uint64_t CWizardPage5::GetCheckedTotalSize() {
  uint64_t total = 0;
  for (int row = 0; row < m_list.GetItemCount() && row < int(m_items.size()); ++row)
    if (m_list.GetCheck(row)) total += m_items[size_t(row)].nSize;
  return total;
}

// The result is a member that is refilled by each call and emptied by ResetList, so a caller that
// needs it longer must copy it.
const std::vector<int>& CWizardPage5::GetCheckedRows() {
  m_checkedRows.clear();
  for (size_t row = 0; row < m_items.size(); ++row)
    if (m_items[row].bChecked) m_checkedRows.push_back(int(row));
  return m_checkedRows;
}

// Runs in the same order as GetCheckedRows: if rows 0 and 2 are ticked and hold archive indices 5
// and 9, the two calls give {0, 2} and {5, 9}. The same limit on the reference's lifetime applies.
const std::vector<int>& CWizardPage5::GetCheckedArchiveIndices() {
  m_checkedArchiveIndices.clear();
  for (const ResultItem& item : m_items)
    if (item.bChecked) m_checkedArchiveIndices.push_back(int(item.nArchiveIndex));
  return m_checkedArchiveIndices;
}

// Read from the list because ResultItem holds no name.
std::string CWizardPage5::GetItemName(int row) { return m_list.GetItemText(row, 0); }

// Rows and items go together, which keeps row i and item i paired; DeleteAllItems drops the cell
// tips too. m_nThumbCount is not touched here, as ClearResults sets it back for the next listing.
void CWizardPage5::ResetList() {
  m_list.DeleteAllItems();
  // The list lets go of the images before they are removed.
  m_list.SetImageList(nullptr, ui::LVSIL_NORMAL);
  m_thumbs.RemoveAll();
  m_items.clear();
  m_nItemCount = 0;
  m_nCheckedCount = 0;
  m_nCheckedSize = 0;
  m_checkedRows.clear();
  m_checkedArchiveIndices.clear();
  m_iconKeys.clear();
  m_iconImages.clear();
}
