/*
 * Presents a finished run from a FinishInfo and releases the drive. ShowResult does all the setup,
 * texts and fonts included, so it needs the page's controls to exist and can be called again for a
 * later run. The key handling links the page to the main window's buttons and keeps Escape from
 * going further.
 */
#include "app/pages/WizardPage7.h"

#include "app/base/ResourceText.h"
#include "app/help/Help.h"
#include "app/pages/MainWindow.h"
#include "app/templates/DialogTemplates.h"
#include "common/QzSectorStream.h"

namespace {

enum : int {
  IDC_MESSAGE = 1280,
  IDC_OPEN_FOLDER = CWizardPage7::kOpenFolderCheck,
  IDC_SPECIAL_NOTE = 1282,
  IDC_HELP = 1366,
};

// Maps a result to the string id of its message. A cancelled run and one aborted part way share a
// text, as do the two save errors; a result not listed gets 10166.
unsigned ResultMessage(int result) {
  switch (result) {
    case RESULT_SAVED: return 10165;
    case RESULT_CANCELLED:
    case RESULT_ABORTED_PARTIAL: return 10169;
    case RESULT_SAVE_ERROR:
    case RESULT_SAVE_ERROR_PARTIAL: return 10168;
    default: return 10166;
  }
}

}  // namespace

CWizardPage7::CWizardPage7(ui::Dialog* parent) : CBaseDialog(IDD_PAGE7, parent) {}

bool CWizardPage7::OnCommand(int id) {
  if (id != IDC_HELP) return CBaseDialog::OnCommand(id);
  OnBnClickedHelp();
  return true;
}

bool CWizardPage7::PreTranslateMessage(const ui::KeyMessage& message) {
  const bool onOpenFolder = GetFocusId() == IDC_OPEN_FOLDER;
  // Tab on the open-folder box leaves the page for the main window's cancel button. This is tested
  // before the base class sees the key, which would otherwise decide where the focus goes.
  if (message.key == ui::VK_TAB && onOpenFolder) {
    FocusMainWindowButton(*this, IDC_MAIN_CANCEL);
    return true;
  }
  if (message.key == ui::VK_ESCAPE || (message.key == ui::VK_RETURN && onOpenFolder)) return true;
  return CBaseDialog::PreTranslateMessage(message);
}

void CWizardPage7::ShowResult(const FinishInfo& info) {
  // The tick is set from bDispFolder even when the box is hidden further down, so code that reads
  // it must not take a tick to mean that something was saved.
  CheckDlgButton(IDC_OPEN_FOLDER, info.bDispFolder ? ui::BST_CHECKED : ui::BST_UNCHECKED);
  SetDlgItemTextFromResource(IDC_OPEN_FOLDER, this, 10167);
  SetDlgItemTextFromResource(IDC_SPECIAL_NOTE, this, 10235);
  SetDlgItemTextFromResource(IDC_HELP, this, 10236);
  SetDlgItemTextFromResource(IDC_MESSAGE, this, ResultMessage(info.nResult));
  // The box is offered only when something was saved; the note and its help only after movies or
  // multi-picture files went into their own folders.
  const bool special = info.bSpecialFolder != 0;
  ShowItem(IDC_SPECIAL_NOTE, special);
  ShowItem(IDC_HELP, special);
  // Either condition is enough: with nSaved at 0 but bSpecialFolder set, the box is still shown.
  ShowItem(IDC_OPEN_FOLDER, info.nSaved > 0 || special);
  // The stream is a single shared instance, so closing it here closes it for all its users; call
  // ShowResult only once reading is over. The IsOpen test covers a run that ends with no drive
  // open.
  QzSectorStream* stream = QzSectorStream::GetInstance();
  if (stream->IsOpen()) stream->CloseDrive();
  m_fontCache.SetBoldFont(this, IDC_MESSAGE, m_nFontSize + 1);
  for (int id : {IDC_OPEN_FOLDER, IDC_SPECIAL_NOTE, IDC_HELP}) m_fontCache.SetBoldFont(this, id, m_nFontSize);
}

void CWizardPage7::OnBnClickedHelp() { OpenHelpContext(kHelpContextSpecialFolders); }
