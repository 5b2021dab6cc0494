#pragma once
// Step 5: every found file as a row with its name, size, thumbnail or icon and tick, in icon or
// report view; the user ticks, renames and previews them here, and the save takes the ticked rows.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/base/BaseDialog.h"
#include "app/results/PreviewFileType.h"
#include "controller/TandrelControllerInterface.h"

class CWizardPage5 : public CBaseDialog {
 public:
  explicit CWizardPage5(ui::Dialog* parent = nullptr);

  bool OnInitDialog() override;

  // The controller whose found files are listed and restored for previews.
  void SetController(TandrelControllerInterface* controller) { m_controller = controller; }

  // Filling the list during the scan.
  void ClearResults();
  void AddResultItem(int row, const std::shared_ptr<ARCHIVE_FILE_INFO>& record, const char* thumbnailPath,
                     uint32_t archiveIndex);
  void OnRescueFinished();
  // Whether a picture listed now still gets a thumbnail: the page makes at most 1000 per scan, and
  // none with thumbnails off. The scan restores a picture for its thumbnail only then.
  bool MakesThumbnails() const;

  // Views and the preview window.
  void SetViewMode(bool report);
  void SetPreviewMode(bool floating);
  void LayoutList();
  void UpdatePreviewLayout();
  void MovePreviewWindow();
  void HidePreview();
  // Clears what the preview shows and forgets the file restored for it.
  void ClearPreview();
  void EnablePreviewWindow(bool enable);

  // What the save takes.
  int CountCheckedRows();
  uint64_t GetCheckedTotalSize();
  const std::vector<int>& GetCheckedRows();
  const std::vector<int>& GetCheckedArchiveIndices();
  std::string GetItemName(int row);
  void DeleteThumbnailList();
  void ResetList();

  int m_bFloatingPreview = 0;
  int m_bReportView = 0;
  int m_bOperatorMode = 0;
  int m_bThumbnails = 1;

 private:
  TandrelControllerInterface* m_controller = nullptr;
  std::vector<ResultItem> m_items;
  std::vector<std::string> m_names;
  std::vector<int> m_checkedRows;
  std::vector<int> m_checkedArchiveIndices;
};
