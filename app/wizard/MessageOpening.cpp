/*
 * Shows the start-up warning and records whether the user wants to see it again. OnInitDialog
 * fills the texts, colours and picture; OK stores the state of the check box in m_bDontShow and
 * closes the dialog. The caller reads that member after DoModal returns.
 */
#include "app/wizard/MessageOpening.h"

#include "app/base/ResourceText.h"
#include "app/help/Help.h"
#include "app/templates/DialogTemplates.h"
#include "app/ui/MessageLoop.h"
#include "app/ui/Picture.h"
#include "app/wizard/ProgramPictures.h"

namespace {

constexpr int kPicture = 1310;
constexpr int kBody = 1312;
constexpr ui::COLORREF kBlack = 0x000000;
constexpr ui::COLORREF kWhite = 0xFFFFFF;
// A COLORREF holds red in its lowest byte, so this is red and not blue.
constexpr ui::COLORREF kRed = 0x0000FF;

constexpr ResourceTextEntry kTexts[] = {{CMessageOpening::kDontShowCheck, 10134}, {1311, 10128}, {1313, 10135}};
constexpr unsigned kBodyStrings[] = {10129, 10130, 10131, 10132, 10133};

}  // namespace

CMessageOpening::CMessageOpening()
    : CBaseDialog(IDD_ATTENTION), m_edit1311(kBlack, kWhite), m_edit1313(kBlack, kWhite), m_edit1312(kBlack, kWhite) {}

bool CMessageOpening::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  SetIcon(ui::Picture::FromProgramIcon(kProgramIcon));
  if (!SetDialogTexts()) {
    ui::PostQuitMessage(0);
    return true;
  }
  SetItemPicture(kPicture, ui::Picture::FromProgramBitmap(kProgramBitmap));
  return true;
}

void CMessageOpening::DoDataExchange(ui::DataExchange& dx) {
  ui::DDX_Control(dx, 1311, m_edit1311);
  ui::DDX_Control(dx, 1313, m_edit1313);
  ui::DDX_Control(dx, kBody, m_edit1312);
}

bool CMessageOpening::SetDialogTexts() {
  SetDlgItemTextsFromTable(kTexts, this);
  std::string body;
  for (unsigned id : kBodyStrings) {
    std::string text;
    if (!LoadResourceString(id, text)) return false;
    // A blank line goes between paragraphs but not before the first, which is recognised by its
    // id; the ids in the table must therefore differ from the first one.
    if (id != kBodyStrings[0]) body += "\r\n\r\n";
    body += text;
  }
  SetDlgItemText(kBody, body);
  // Replaces the white given in the constructor, so that the three edits blend into the dialog's
  // background.
  const ui::COLORREF face = ui::GetSysColor(ui::COLOR_BTNFACE);
  for (CColorEdit* edit : {&m_edit1311, &m_edit1313, &m_edit1312}) edit->SetBackColor(face);
  m_edit1313.SetTextColor(kRed);
  return true;
}

bool CMessageOpening::OnCommand(int id) {
  if (id != kOkButton) return CBaseDialog::OnCommand(id);
  OnBnClickedOk();
  return true;
}

void CMessageOpening::OnBnClickedOk() {
  UpdateData(true);
  // Read before EndDialog, while the check box still exists. Leaving the dialog by another way
  // keeps m_bDontShow at 0.
  m_bDontShow = IsDlgButtonChecked(kDontShowCheck) == ui::BST_CHECKED ? 1 : 0;
  EndDialog(ui::IDOK);
}

bool CMessageOpening::OnHelpInfo() {
  OpenHelp();
  return true;
}

void CMessageOpening::DestroyWindow() {
  SetItemPicture(kPicture, ui::Picture());
  CBaseDialog::DestroyWindow();
}
