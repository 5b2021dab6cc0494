/*
 * Builds the About box when it opens and lets go of its picture when it closes. OnInitDialog calls
 * SetDialogTexts, which sets the resource texts first, then the version lines, then the library
 * list, and last the fonts and the picture. The library list reaches its control by way of
 * m_strDllList and the data exchange, the other texts directly. A resource text that cannot be set
 * stops this chain and posts a quit message.
 */
#include "app/wizard/AboutDlg.h"

#include <cstdio>
#include <cstring>

#include "app/base/ResourceText.h"
#include "app/help/Help.h"
#include "app/log/ErrorLog.h"
#include "app/templates/DialogTemplates.h"
#include "app/ui/MessageLoop.h"
#include "app/ui/Picture.h"
#include "app/wizard/ProgramPictures.h"
#include "app/wizard/VeskaroDlg.h"
#include "platform/FileVersion.h"

namespace {

constexpr int kPicture = 1324;
constexpr int kLibraryCaption = 1323;
constexpr char kFixedPitchFace[] = "ＭＳ ゴシック";
constexpr char kNotice[] = "Copyright (C) Quor Corporation. All rights reserved.";

// "Label:" padded to width, then the value.
std::string LabelledLine(const std::string& label, const std::string& value, int width) {
  // The label is padded but never cut: with width 19, "Halvane:" takes 8 characters and gets 11
  // spaces, while a label longer than the width runs straight into its value. A line over 259
  // bytes is cut to fit the buffer.
  char line[260];
  std::snprintf(line, sizeof line, "%-*s%s", width, (label + ":").c_str(), value.c_str());
  return line;
}

// The name and version are arrays of fixed size that may be filled to the last byte without a
// terminator, so the search for the end stops at capacity.
std::string Bounded(const char* text, size_t capacity) { return std::string(text, strnlen(text, capacity)); }

}  // namespace

CAboutDlg::CAboutDlg(CVeskaroDlg& mainDialog) : CBaseDialog(IDD_ABOUTBOX, &mainDialog), m_mainDialog(mainDialog) {}

bool CAboutDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  if (!SetDialogTexts()) {
    ui::PostQuitMessage(0);
    return false;
  }
  return true;
}

void CAboutDlg::DoDataExchange(ui::DataExchange& dx) { ui::DDX_Text(dx, kLibraryLines, m_strDllList); }

bool CAboutDlg::SetDialogTexts() {
  if (!SetDlgItemTextFromResource(kLibraryCaption, this, 10102) || !SetDlgItemTextFromResource(kOkButton, this, 10118) ||
      !SetDlgItemTextFromResource(0, this, 10230))
    return false;
  SetVersionText();
  SetDllVersionList();
  // The columns are lined up with spaces, which works only in a face whose characters are equally
  // wide.
  m_fontCache.m_strFaceName = kFixedPitchFace;
  m_fontCache.SetNormalFont(this, kVersionLines, m_nFontSize - 1);
  m_fontCache.SetNormalFont(this, kLibraryLines, m_nFontSize - 1);
  SetItemPicture(kPicture, ui::Picture::FromProgramBitmap(kProgramBitmap));
  return true;
}

// The program's own line carries its file version when the file has one; DirectX's has no value.
void CAboutDlg::SetVersionText() {
  const platform::FileVersionInfo program = platform::programVersionInfo();
  const bool hasVersion = !program.version.empty() && program.version != "-";
  const std::string version = hasVersion ? "Ver " + program.version : std::string();
  const std::string first = LabelledLine(m_bOperatorMode ? "Halvane OP" : "Halvane", version, 19);
  const std::string second = LabelledLine("Direct X", m_strDirectX, 19);
  SetDlgItemText(kVersionLines, first + "\r\n" + second);
  SetDlgItemText(kLegalNotice, kNotice);
}

void CAboutDlg::SetDllVersionList() {
  std::string lines;
  try {
    for (const DLLVersionInfo& library : *m_mainDialog.m_controller.getDLLVersionList()) {
      if (!lines.empty()) lines += "\r\n";
      lines += LabelledLine(Bounded(library.name, sizeof library.name), Bounded(library.version, sizeof library.version), 21);
    }
  } catch (const QzIOException& error) {
    // A failure halfway through drops the lines gathered so far, so the box shows a full list or
    // an empty one.
    m_mainDialog.WriteErrorLog(ERRPART_ABOUT, error);
    lines.clear();
  }
  m_strDllList = lines;
  // Copies m_strDllList into the control through DoDataExchange, so the member has to be set
  // first.
  UpdateData(false);
}

bool CAboutDlg::OnCommand(int id) {
  if (id != kOkButton) return CBaseDialog::OnCommand(id);
  EndDialog(ui::IDOK);
  return true;
}

bool CAboutDlg::PreTranslateMessage(const ui::KeyMessage& message) {
  const int focus = GetFocusId();
  // Enter is swallowed while one of the two text fields has the focus; elsewhere the base class
  // handles it.
  if (message.key == ui::VK_RETURN && (focus == kVersionLines || focus == kLibraryLines)) return true;
  return CBaseDialog::PreTranslateMessage(message);
}

bool CAboutDlg::OnHelpInfo() {
  OpenHelp();
  return true;
}

void CAboutDlg::DestroyWindow() {
  SetItemPicture(kPicture, ui::Picture());
  CBaseDialog::DestroyWindow();
}
