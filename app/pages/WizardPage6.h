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

  void SetDestination(const std::string& folder, const std::string& name);
  // Without a trailing separator (the root "/" keeps it).
  std::string GetDestinationFolder();
  std::string GetFolderName();
  void OnBnClickedBrowse();
  void StartRestoreProgress(int total);
  void UpdateRestoreProgress(int count, int percent);

  std::string m_strFolder;
  std::string m_strName;
  CColorStatic m_status;
  ui::ProgressBar m_progress;
};
