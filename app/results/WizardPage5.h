#pragma once
// Step 5: every found file as a row with its name, size, thumbnail or icon and tick, in icon or
// report view; the user ticks, renames and previews them here, and the save takes the ticked rows.
// The page's work is split by subject: the list and its ticks (WizardPage5.cpp), the names and
// renaming (WizardPage5Names.cpp), the thumbnails and file icons (WizardPage5Thumbnails.cpp), and
// the previews (WizardPage5Preview.cpp).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/base/BaseDialog.h"
#include "app/base/ColorControl.h"
#include "app/preview/PreviewWindow.h"
#include "app/results/PreviewFileType.h"
#include "app/results/ToolTipListCtrl.h"
#include "app/ui/Canvas.h"
#include "app/ui/Menu.h"
#include "app/ui/Picture.h"
#include "common/QzException.h"
#include "controller/TandrelControllerInterface.h"

class CWizardPage5 : public CBaseDialog {
 public:
  // Controls and commands.
  static constexpr int kTitle = 1250;
  static constexpr int kCountLine = 1251;
  static constexpr int kSizeLine = 1252;
  static constexpr int kTileSurface = 1259;
  static constexpr int kSelectAll = 1260;
  static constexpr int kDeselectAll = 1261;
  static constexpr int kPreviewButton = 1262;
  static constexpr int kList = 1264;
  static constexpr int kRenameCommand = 1006;

  // The characters a file name cannot hold.
  static constexpr char kForbiddenNameCharacters[] = "\\/:*?<>|\"";

  // Files above this size are restored for a preview on the controller's worker.
  static constexpr uint64_t kAsyncRestoreSize = 0x500000;
  // Picture thumbnails attempted per listing.
  static constexpr int kMaxThumbnails = 1000;
  static constexpr ui::Size kTileSize{60, 45};
  // The error log's part code of a preview's restore.
  static constexpr int kErrorPartPreview = 1200;

  // Writes a report of the error log: the main dialog's.
  using ErrorLogWriter = std::function<void(int part, const QzIOException& error)>;

  // What a new name of a row gets: taken, or kept with a message (0: none).
  struct NameVerdict {
    bool accept;
    unsigned message;
  };

  explicit CWizardPage5(ui::Dialog* parent = nullptr);
  ~CWizardPage5() override;

  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(int id) override;
  long OnNotify(int id, const ui::Notification& notification) override;
  bool PreTranslateMessage(const ui::KeyMessage& message) override;
  void OnShowWindow(bool show) override;

  // The controller whose found files are listed and restored for previews.
  void SetController(TandrelControllerInterface* controller) { m_controller = controller; }
  void SetErrorLogWriter(ErrorLogWriter writer) { m_writeErrorLog = std::move(writer); }

  // Filling the list during the scan.
  void ClearResults();
  void AddResultItem(int row, const std::shared_ptr<ARCHIVE_FILE_INFO>& record, const char* thumbnailPath,
                     uint32_t archiveIndex);
  void OnRescueFinished();
  PreviewFileType InsertResultRow(const ARCHIVE_FILE_INFO& record, const char* thumbnailPath, int row);
  // The name a file is shown and saved under.
  static std::string MakeDisplayName(const std::string& name);
  // Whether a picture listed now still gets a thumbnail: the page makes at most 1000 per scan, and
  // none with thumbnails off. The scan restores a picture for its thumbnail only then.
  bool MakesThumbnails() const;

  // Ticks and their summary.
  void UpdateCheckedSummary();
  void OnLvnItemchangedResultList(int row);
  void OnBnClickedSelectAll();
  void OnBnClickedDeselectAll();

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
  void ShowSelectedPreview();
  PreviewFileType RestoreSelectedForPreview();
  // The temporary file the row was restored into; "" when the restore failed.
  std::string RestoreToTempFile(int row, PreviewFileType type);
  void OnBnClickedPreview();
  static void OnPreviewPlayState(int stopped, void* page);
  void OnNMDblclkResultList(int item);

  // Thumbnails and file icons.
  void ResetImageList();
  int MakeThumbnail(const char* path, bool damaged);
  int GetShellIconImage(const char* name);
  int AddIconThumbnail(const ui::Picture& icon, int width, int height);
  int FindCachedIcon(int systemIndex);

  // Renaming.
  void CreateRenameMenu();
  void OnNMRClickResultList(ui::Point point);
  void OnMenuRename();
  bool OnLvnEndlabeleditResultList(int row, const std::string& text);
  static NameVerdict JudgeNewName(const std::string& text);
  bool ShowMessageById(unsigned id);

  // What the save takes.
  int CountCheckedRows();
  uint64_t GetCheckedTotalSize();
  const std::vector<int>& GetCheckedRows();
  const std::vector<int>& GetCheckedArchiveIndices();
  std::string GetItemName(int row);
  void DeleteThumbnailList();
  void ResetList();

  std::string m_strCountLabel;
  std::string m_strSizeLabel;
  std::string m_strStopText;
  std::string m_strPlayText;
  int m_bFloatingPreview = 0;
  int m_bReportView = 0;
  int m_bOperatorMode = 0;
  int m_bThumbnails = 1;
  int m_nItemCount = 0;
  std::vector<int> m_checkedRows;
  std::vector<int> m_checkedArchiveIndices;
  std::vector<int> m_iconKeys;
  std::vector<int> m_iconImages;
  bool m_bListReady = false;
  std::string m_strPreviewFile;
  int m_nPreviewRow = -1;
  CPreviewWindow m_preview;
  int m_nThumbCount = 0;
  std::vector<ResultItem> m_items;
  bool m_bPlaying = false;
  ui::ImageList m_thumbs;
  std::unique_ptr<ui::Menu> m_hRenameMenu;
  ui::Canvas m_hMemDC;  // the 60 x 45 drawing surface of the thumbnails
  CColorStatic m_title;
  CToolTipListCtrl m_list;
  int m_nMtsImage = -1;

 private:
  bool LoadTexts();
  void SetFonts();
  // The view, its tool tips and the arrangement, without changing m_bReportView.
  void ShowView(bool report);
  // The summary lines and the two action boxes from the ticked count and size.
  void ShowCheckedSummary();
  void SetAllChecks(bool checked);
  void RecordChecked(const ResultItem& item, int sign);
  ui::Rect DockedPaneRect() const;
  bool CreatePreviewWindow();

  TandrelControllerInterface* m_controller = nullptr;
  ErrorLogWriter m_writeErrorLog;
  // The ticked rows and their total size, kept with every tick once the list is ready.
  bool m_bRenameMenuOpen = false;
  int m_nCheckedCount = 0;
  uint64_t m_nCheckedSize = 0;
};
