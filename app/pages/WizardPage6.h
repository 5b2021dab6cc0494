#pragma once
// Step 6: where the ticked files are saved (a parent folder chosen through the folder browser and
// the name of a folder under it), and the save's progress while it runs.
#include <string>

#include "app/base/BaseDialog.h"
#include "app/base/ColorControl.h"
#include "app/ui/Controls.h"

class CWizardPage6 : public CBaseDialog {
 public:
  static constexpr int kBrowseButton = 1277;

  explicit CWizardPage6(ui::Dialog* parent = nullptr);

  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(int id) override;
  bool PreTranslateMessage(const ui::KeyMessage& message) override;

  // The destination shown, the progress hidden and the browser enabled.
  void SetDestination(const std::string& folder, const std::string& name);
  // The parent folder as shown, whole, without a trailing separator (the root "/" keeps it). A path
  // too long for a destination is refused by the main dialog's checks, never cut to another folder.
  std::string GetDestinationFolder();
  // The folder name as typed, without a trailing separator.
  std::string GetFolderName();
  // The folder browser; a folder chosen replaces the one shown, a cancel keeps it.
  void OnBnClickedBrowse();
  // The chosen folder's path, or "" when the user cancels.
  std::string BrowseForFolder();
  // The save is about to write total files: the progress shown, the browser disabled.
  void StartRestoreProgress(int total);
  // The bar follows every call; the count line is written again only when the count changes.
  void UpdateRestoreProgress(int count, int percent);

  std::string m_strFolder;
  std::string m_strName;
  std::string m_strBrowseTitle;
  std::string m_strProgressLabel;
  int m_nTotal = 0;      // files the save loop will save
  int m_nLastCount = 0;  // the count last written into the count line
  CColorStatic m_status;
  ui::ProgressBar m_progress;
};
