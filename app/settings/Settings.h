#pragma once
// The main dialog's settings: loaded at its initialisation, saved when the program closes from the
// finish page. The dialog holds the record (its members of these names) and calls these from its
// own LoadSettings and SaveSettings.
#include <string>

struct VeskaroSettings {
  bool m_bOperatorMode = false;     // "Operator Mode" 1
  bool m_bMenuDisplay = false;      // "Menu Display Mode" 1: thumbnails and the view menu
  bool m_bFloatingPreview = false;  // "Menu Prev Mode" 1: menu 1003 checked, the separate preview
  bool m_bListMode = false;         // "Menu List Mode" 1: menu 1005 chosen, the report view
  bool m_bDispFolder = false;       // "Disp Folder" 1: the finish page's box 1281 starts ticked
  bool m_bHddMode = false;          // "HDD Mode" 1: fixed drives listed too
  bool m_bTimeMode = false;         // "Time Mode" 1: elapsed-time boxes
  std::string m_strSavePath;        // "Save Path"
  std::string m_strSaveFolder;      // "Save Folder"
  std::string m_strTmpPath;         // "Tmp Path"
};

// What the dialog shows when it closes from the finish page.
struct ClosingState {
  bool previewMenuChecked = false;  // menu 1003 carries the check mark
  bool listMenuChecked = false;     // menu 1005 carries it
  bool openFolderTicked = false;    // check box 1281
};

// Reads every value, writing back the defaults of those that are missing. The dialog then hands the
// operator mode to the controller and the thumbnail and operator modes to the result page.
void LoadSettings(VeskaroSettings& settings);

// Writes the destination, the view menu's state and the finish page's box, which also becomes
// m_bDispFolder. Failures are not reported.
void SaveSettings(VeskaroSettings& settings, const ClosingState& closing);
