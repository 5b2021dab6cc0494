#include "app/results/WizardPage5.h"

#include "app/templates/DialogTemplates.h"

CWizardPage5::CWizardPage5(ui::Dialog* parent) : CBaseDialog(IDD_PAGE5, parent) {}

bool CWizardPage5::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  return true;
}

void CWizardPage5::ClearResults() {
  m_items.clear();
  m_names.clear();
}

void CWizardPage5::AddResultItem(int, const std::shared_ptr<ARCHIVE_FILE_INFO>& record, const char*,
                                 uint32_t archiveIndex) {
  ResultItem item;
  item.nArchiveIndex = archiveIndex;
  item.nSize = record->fileSize;
  item.nType = GetFileTypeByExtension(record->fileName);
  m_items.push_back(item);
  m_names.emplace_back(record->longFileName[0] ? record->longFileName : record->fileName);
}

void CWizardPage5::OnRescueFinished() {}

bool CWizardPage5::MakesThumbnails() const {
  constexpr std::size_t kThumbnailLimit = 1000;
  std::size_t pictures = 0;
  for (const ResultItem& item : m_items)
    if (item.nType == FT_IMAGE) ++pictures;
  return m_bThumbnails && pictures < kThumbnailLimit;
}

void CWizardPage5::SetViewMode(bool report) { m_bReportView = report ? 1 : 0; }
void CWizardPage5::SetPreviewMode(bool floating) { m_bFloatingPreview = floating ? 1 : 0; }
void CWizardPage5::LayoutList() {}
void CWizardPage5::UpdatePreviewLayout() {}
void CWizardPage5::MovePreviewWindow() {}
void CWizardPage5::HidePreview() {}
void CWizardPage5::ClearPreview() {}
void CWizardPage5::EnablePreviewWindow(bool) {}

int CWizardPage5::CountCheckedRows() { return static_cast<int>(GetCheckedRows().size()); }

uint64_t CWizardPage5::GetCheckedTotalSize() {
  uint64_t total = 0;
  for (const ResultItem& item : m_items)
    if (item.bChecked) total += item.nSize;
  return total;
}

const std::vector<int>& CWizardPage5::GetCheckedRows() {
  m_checkedRows.clear();
  for (std::size_t row = 0; row < m_items.size(); ++row)
    if (m_items[row].bChecked) m_checkedRows.push_back(static_cast<int>(row));
  return m_checkedRows;
}

const std::vector<int>& CWizardPage5::GetCheckedArchiveIndices() {
  m_checkedArchiveIndices.clear();
  for (const ResultItem& item : m_items)
    if (item.bChecked) m_checkedArchiveIndices.push_back(static_cast<int>(item.nArchiveIndex));
  return m_checkedArchiveIndices;
}

std::string CWizardPage5::GetItemName(int row) {
  return row >= 0 && static_cast<std::size_t>(row) < m_names.size() ? m_names[row] : std::string();
}

void CWizardPage5::DeleteThumbnailList() {}

void CWizardPage5::ResetList() { ClearResults(); }
