#pragma once
// Step 2: the list of drives to rescue, each with its capacity, the first readable card chosen.
#include <cstdint>
#include <string>

#include "app/base/BaseDialog.h"
#include "app/base/ColorControl.h"
#include "app/ui/ListView.h"

class CWizardPage2 : public CBaseDialog {
 public:
  explicit CWizardPage2(ui::Dialog* parent = nullptr);

  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;

  // Lists the drives anew; answers the number of rows.
  int RefreshDriveList();
  void OnBnClickedRefresh();
  // The chosen row's drive letter with its capacity in bytes; 0 (capacity untouched) when none is chosen.
  char GetSelectedDrive(uint64_t& capacity);
  // The main dialog lets go of the drive icons when the wizard leaves the results for good.
  void ReleaseDriveImages();

  ui::ListView m_list;
  CColorStatic m_note;
  int m_nSelected = 0;    // row to select after a refresh
  int m_bSelected = 0;    // a row was chosen during the current refresh
  int m_bListFixed = 0;   // list fixed disks too ("HDD Mode")
};
