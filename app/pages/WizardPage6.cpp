/*
 * Takes the destination from two text fields and shows the progress of a save in the same page.
 * SetDestination puts the page into its entry state, and StartRestoreProgress switches it to the
 * progress state, after which UpdateRestoreProgress is called with the running count. The typed
 * text lives in the controls: the two getters first pull it into m_strFolder and m_strName with
 * UpdateData(true), then return a trimmed copy. Code that sets a destination must therefore write
 * the control as well as the member.
 */
#include "app/pages/WizardPage6.h"

#include "app/base/ResourceText.h"
#include "app/pages/MainWindow.h"
#include "app/templates/DialogTemplates.h"
#include "app/ui/FolderBrowser.h"
#include "app/ui/MessageLoop.h"

namespace {

enum : int {
  IDC_HEADING = 1270,
  IDC_FOLDER_CAPTION = 1271,
  IDC_NAME_CAPTION = 1272,
  IDC_COUNT = 1273,
  IDC_STATUS = 1274,
  IDC_FOLDER = 1275,
  IDC_NAME = 1276,
  IDC_BROWSE = CWizardPage6::kBrowseButton,
  IDC_PROGRESS = 1278,
};

constexpr ui::COLORREF kStatusColor = 0x0000FF;  // red

// Removes '/' from the end while more than keep characters are left. With keep 1, "/media/card//"
// becomes "/media/card" and "//" becomes "/", so the root survives. With keep 0, "photos/" becomes
// "photos" and a lone "/" becomes empty. An empty path is returned as it is.
std::string WithoutTrailingSeparators(std::string path, size_t keep) {
  while (path.size() > keep && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

CWizardPage6::CWizardPage6(ui::Dialog* parent)
    : CBaseDialog(IDD_PAGE6, parent), m_status(0xFFFFFF, ui::GetSysColor(ui::COLOR_BTNFACE)) {}

bool CWizardPage6::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  const ResourceTextEntry texts[] = {{IDC_BROWSE, 10117},       {IDC_HEADING, 10161}, {IDC_FOLDER_CAPTION, 10162},
                                     {IDC_NAME_CAPTION, 10164}, {IDC_STATUS, 10217},  {IDC_COUNT, 10163}};
  // Two strings serve twice: 10162 is the folder caption and the title of the browser, 10163 the
  // first text of the count line and the label of its later ones. If one cannot be loaded, the
  // message loop is told to quit.
  if (!SetDlgItemTextsFromTable(texts, this) || !LoadResourceString(10162, m_strBrowseTitle) ||
      !LoadResourceString(10163, m_strProgressLabel)) {
    ui::PostQuitMessage(0);
    return false;
  }
  m_status.SetTextColor(kStatusColor);
  for (int id : {IDC_STATUS, IDC_BROWSE, IDC_HEADING, IDC_FOLDER_CAPTION, IDC_NAME_CAPTION, IDC_COUNT})
    m_fontCache.SetBoldFont(this, id, m_nFontSize);
  ShowItem(IDC_PROGRESS, false);
  ShowItem(IDC_STATUS, false);
  return true;
}

// The fields are read into the members, never written back from them: the main dialog pushes the
// page's members to its controls at some keys, which must not undo what the user typed since.
void CWizardPage6::DoDataExchange(ui::DataExchange& dx) {
  if (dx.saveAndValidate) {
    ui::DDX_Text(dx, IDC_FOLDER, m_strFolder);
    ui::DDX_Text(dx, IDC_NAME, m_strName);
  }
  ui::DDX_Control(dx, IDC_STATUS, m_status);
  ui::DDX_Control(dx, IDC_PROGRESS, m_progress);
}

bool CWizardPage6::OnCommand(int id) {
  if (id != IDC_BROWSE) return CBaseDialog::OnCommand(id);
  OnBnClickedBrowse();
  return true;
}

bool CWizardPage6::PreTranslateMessage(const ui::KeyMessage& message) {
  const int focus = GetFocusId();
  switch (message.key) {
    case ui::VK_ESCAPE:
      return true;
    case ui::VK_TAB:
      // The name field is the last stop on this page, so Tab there moves the focus to a button of
      // the main window. From other controls Tab takes the base class's way.
      if (focus != IDC_NAME) break;
      FocusMainWindowButton(*this, IDC_MAIN_BACK);
      return true;
    case ui::VK_RETURN:
      // Enter on the browse button opens the browser, and Enter in either text field is swallowed,
      // so it does not reach the base class.
      if (focus == IDC_BROWSE) OnBnClickedBrowse();
      else if (focus != IDC_FOLDER && focus != IDC_NAME) break;
      return true;
    default:
      break;
  }
  return CBaseDialog::PreTranslateMessage(message);
}

void CWizardPage6::SetDestination(const std::string& folder, const std::string& name) {
  ShowItem(IDC_PROGRESS, false);
  ShowItem(IDC_COUNT, false);
  EnableItem(IDC_BROWSE, true);
  m_strFolder = folder;
  // UpdateData(false) does not write the text fields, so without this line and the one for the
  // name the old text would stay visible and the getters would read it back.
  SetDlgItemText(IDC_FOLDER, folder);
  m_strName = name;
  SetDlgItemText(IDC_NAME, name);
  ShowItem(IDC_STATUS, false);
  UpdateData(false);
}

std::string CWizardPage6::GetDestinationFolder() {
  UpdateData(true);
  return WithoutTrailingSeparators(m_strFolder, 1);
}

std::string CWizardPage6::GetFolderName() {
  UpdateData(true);
  return WithoutTrailingSeparators(m_strName, 0);
}

void CWizardPage6::OnBnClickedBrowse() {
  const std::string folder = BrowseForFolder();
  if (folder.empty()) return;
  m_strFolder = folder;
  SetDlgItemText(IDC_FOLDER, folder);
}

std::string CWizardPage6::BrowseForFolder() {
  return ui::BrowseForFolder(this, m_strBrowseTitle, GetDlgItemText(IDC_FOLDER));
}

void CWizardPage6::StartRestoreProgress(int total) {
  m_progress.SetPos(0);
  m_nTotal = total;
  // Clears the text left by the page setup or an earlier save before the line is shown.
  SetDlgItemText(IDC_COUNT, "");
  EnableItem(IDC_BROWSE, false);
  for (int id : {IDC_PROGRESS, IDC_COUNT, IDC_STATUS}) ShowItem(id, true);
  m_progress.SetRange(0, 100);
  // Because the last count starts at 0, a call with count 0 moves only the bar and the line stays
  // empty. With a total of 12, the first call with count 1 writes "1 / 12" after the label, and
  // further calls with count 1 leave it alone.
  m_nLastCount = 0;
  UpdateData(false);
}

void CWizardPage6::UpdateRestoreProgress(int count, int percent) {
  m_progress.SetPos(percent);
  if (count == m_nLastCount) return;
  SetDlgItemText(IDC_COUNT, m_strProgressLabel + " : " + std::to_string(count) + " / " + std::to_string(m_nTotal));
  m_nLastCount = count;
  UpdateData(false);
}
