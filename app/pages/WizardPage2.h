#pragma once
// Step 2: the list of drives to rescue, each with its capacity, the first readable card chosen.
#include <cstdint>
#include <memory>
#include <string>

#include "app/base/BaseDialog.h"
#include "app/base/ColorControl.h"
#include "app/pages/DriveCatalog.h"
#include "app/ui/ListView.h"
#include "app/ui/Picture.h"

class CWizardPage2 : public CBaseDialog {
 public:
  static constexpr int kDriveList = 1213;

  explicit CWizardPage2(ui::Dialog* parent = nullptr);

  bool OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  bool OnCommand(int id) override;
  bool PreTranslateMessage(const ui::KeyMessage& message) override;

  // Where the drives come from; the system's until set.
  void SetDriveCatalog(DriveCatalogInterface& catalog) { m_pDrives = &catalog; }

  // Lists the drives anew; answers the number of rows.
  int RefreshDriveList();
  // The refresh button: the list anew, and the main window's Next enabled only when it has a row.
  void OnBnClickedRefresh();
  // The chosen row's drive letter with its capacity in bytes; 0 (capacity untouched) when none is chosen.
  char GetSelectedDrive(uint64_t& capacity);
  // The capacity in bytes; 0 when it cannot be read.
  uint64_t GetDriveCapacity(char letter);
  // Column 1 of the row: the capacity, or why it cannot be read; true when it could be read.
  bool GetDriveCapacityText(char letter, int row);
  // String 10221, or "Drive Not Ready" when the library lacks it.
  std::string GetDriveNotReadyText();
  // The main dialog lets go of the drive icons when the wizard leaves the results for good.
  void ReleaseDriveImages();

  ui::ListView m_list;
  CColorStatic m_note;
  std::unique_ptr<ui::ImageList> m_images;  // the drives' icons, made anew by every refresh
  int m_nSelected = 0;    // row to select after a refresh
  int m_bSelected = 0;    // a row was chosen during the current refresh
  int m_bListFixed = 0;   // list fixed disks too ("HDD Mode")

 private:
  void AddDriveRow(int row, char letter, DriveKind kind);

  DriveCatalogInterface* m_pDrives;
};
