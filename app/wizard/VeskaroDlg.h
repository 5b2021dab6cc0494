#pragma once
// The program's main window: the wizard of seven steps. It shows one page at a time in the page
// rectangle, with Back, Next and Cancel, the side and step pictures and a menu bar it builds from the
// resource library's texts. It holds the controller for its whole life and drives it: the scan of
// step 4 and the save of step 6 run inside Next, polling the controller and pumping the window's
// messages themselves, so that Cancel reaches them as a flag.
//
// Its parts: construction, the steps and the window (VeskaroDlg.cpp), the menu and the keys
// (VeskaroMenuKeys.cpp), what Next, Back and Cancel do (VeskaroTransitions.cpp), the checks of the
// destination and the temporary folder (VeskaroDestination.cpp), the scan loop (VeskaroScan.cpp)
// and the save loop (VeskaroSave.cpp).
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "app/base/BaseDialog.h"
#include "app/pages/WizardPage1.h"
#include "app/pages/WizardPage2.h"
#include "app/pages/WizardPage3.h"
#include "app/pages/WizardPage4.h"
#include "app/pages/WizardPage6.h"
#include "app/pages/WizardPage7.h"
#include "app/results/WizardPage5.h"
#include "app/settings/Settings.h"
#include "common/QzException.h"
#include "controller/TandrelControllerInterface.h"

enum WizardStep : int {
  STEP_WELCOME = 1,
  STEP_DRIVE = 2,
  STEP_CONFIRM = 3,
  STEP_SCAN = 4,
  STEP_RESULTS = 5,
  STEP_DESTINATION = 6,
  STEP_FINISH = 7,
};

// The controls of template 136 and the items of the menu.
enum VeskaroDlgId : int {
  IDC_PAGE_PLACEHOLDER = 1100,
  IDC_SIDE_PICTURE = 1101,
  IDC_STEP_PICTURE = 1102,
  IDC_BACK = 1103,
  IDC_NEXT = 1104,
  IDC_CANCEL_CLOSE = 1105,
  ID_MENU_EXIT = 1000,
  ID_MENU_HELP = 1001,
  ID_MENU_ABOUT = 1002,
  ID_MENU_FLOATING_PREVIEW = 1003,
  ID_MENU_ICON_VIEW = 1004,
  ID_MENU_REPORT_VIEW = 1005,
  ID_MENU_SEPARATOR = 16,
};

// The settings are the dialog's own members (m_bOperatorMode, m_strSavePath, ...).
class CVeskaroDlg : public CBaseDialog, public VeskaroSettings {
 public:
  // The controller lives as long as the dialog; the program's is the real one.
  explicit CVeskaroDlg(TandrelControllerInterface& controller);
  ~CVeskaroDlg() override;

  // The window (VeskaroDlg.cpp).
  bool OnInitDialog() override;
  void DestroyWindow() override;
  bool OnCommand(int id) override;
  // Enter away from the buttons and Escape never close the wizard; the close box is Cancel.
  void OnOK() override {}
  void OnCancel() override {}
  void OnClose() override;
  void OnMove() override;
  bool OnHelpInfo() override;

  // Pages and steps (VeskaroDlg.cpp).
  void CreatePages();
  void DestroyPages();
  void ShowStep(int step);
  void SetStepBitmap(int step);
  bool InitButtonsAndMenu();
  void RefreshDrivePage();
  void ReleaseThumbnailImageList();
  // The box of a message of the resource library, with its style by id; answers the button
  // pressed, 0 when nothing was shown.
  int ShowMessageById(unsigned id);
  void ShowResourceLoadError(unsigned id);
  void FormatRescueTimeEstimate(std::string& low, std::string& high);
  void LoadSettings();
  void SaveSettings();
  void WriteErrorLog(int part, const QzException& error);
  void WriteUnknownErrorLog();

  // The menu and the keys (VeskaroMenuKeys.cpp).
  bool CreateMenuBar();
  void EnableMenuItems(bool enable);
  void ApplyMenuDisplayMode(bool displayMode);
  void SetViewMenuChecks(bool floatingPreview, bool reportView);
  bool IsPreviewMenuChecked() const;
  bool IsReportViewMenuChecked() const;
  void OnMenuHelp();
  void OnMenuAbout();
  void OnMenuFloatingPreview();
  void OnMenuIconView();
  void OnMenuReportView();
  bool PreTranslateMessage(const ui::KeyMessage& message) override;

  // Next, Back and Cancel (VeskaroTransitions.cpp).
  void OnNext();
  void OnBack();
  void OnCancelOrClose();

  // The checks before a step (VeskaroDestination.cpp).
  bool CheckTempDriveSpace();
  bool HasEnoughFreeSpace(const std::string& path, uint64_t needed);
  bool ConfirmCreateSavePath(const std::string& path, bool ask);
  // 0 usable, 1 failure, 2 too long.
  int CheckSaveFolder(const std::string& folderName, const std::string& path);
  // The destination of page 6 into the settings and through every check of step 6, the first that
  // fails shown; whether the save may start.
  bool AcceptDestination();

  // The scan loop (VeskaroScan.cpp): answers the files listed; throws QzIOException when the scan failed.
  int RunRescue();
  bool AddFoundFile(unsigned index, int listedSoFar);
  void CancelRescue();

  // The save loop (VeskaroSave.cpp).
  int SaveSelectedFiles(const std::vector<int>& indices, int* special, const std::vector<int>& rows);
  std::string CreateSaveFolder(const std::string& base);
  int FindFreeFolderNumber(const std::string& base);
  std::string GetNextFolderNumberText(const std::string& base);
  bool HasFreeFolderNumber(const std::string& path, const std::string& folder);

  TandrelControllerInterface& m_controller;
  std::string m_strCaption;  // string 10100, the caption of every box
  int m_nStep = STEP_WELCOME;
  int m_nResult = 0;  // RescueResult
  char m_chDrive = 0;
  int m_bCancelScan = 0;
  int m_bAbortSave = 0;
  int m_bSaving = 0;
  std::string m_strTimeLow;   // the duration estimate
  std::string m_strTimeHigh;  // and its double, with AVCHD salvage
  std::string m_strSavedFolder;
  std::string m_strDriveSize;
  CWizardPage1 m_page1;
  CWizardPage2 m_page2;
  CWizardPage3 m_page3;
  CWizardPage4 m_page4;
  CWizardPage5 m_page5;
  CWizardPage6 m_page6;
  CWizardPage7 m_page7;
  int m_bAvchd = 1;

 private:
  ui::Dialog* PageOf(int step);
  void GoToStep(int step);
  // To step 7 with the result, as every way into it goes.
  void Finish(int result, int saved = 0, int special = 0);
  void ShowElapsedTime(std::time_t start);
  void NextFromConfirm();
  void NextFromResults();
  void NextFromDestination();
  void SetScanBar(int position);
  void RestoreForThumbnail(unsigned index, uint64_t size, char* path);
  void DeleteWorkFile(const std::string& path);
  void SaveOneFile(unsigned index, uint64_t size, const std::string& path);
  int RebuildAvchd(const std::string& target, const std::shared_ptr<std::vector<std::string>>& streams, int saved,
                   int filesPercent);
};
