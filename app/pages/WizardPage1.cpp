/*
 * Fills the welcome page's three texts from the string resources, makes them bold and colours the
 * title. One table of control and string numbers drives both the texts and the fonts, so a text
 * added to it gets both.
 */
#include "app/pages/WizardPage1.h"

#include "app/base/ResourceText.h"
#include "app/templates/DialogTemplates.h"

namespace {

enum : int {
  IDC_INTRODUCTION = 1200,
  IDC_TITLE = 1201,
  IDC_INSTRUCTION = 1202,
};

// The colour's bytes run blue, green, red from the high end, so 0xFF0000 is blue.
constexpr ui::COLORREF kTitleColor = 0xFF0000;  // blue

}  // namespace

CWizardPage1::CWizardPage1(ui::Dialog* parent)
    : CBaseDialog(IDD_PAGE1, parent), m_title(0xFFFFFF, ui::GetSysColor(ui::COLOR_BTNFACE)) {}

bool CWizardPage1::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  // A missing text leaves the template's and does not stop the page.
  const ResourceTextEntry texts[] = {{IDC_INTRODUCTION, 10128}, {IDC_TITLE, 10136}, {IDC_INSTRUCTION, 10137}};
  SetDlgItemTextsFromTable(texts, this);
  for (const ResourceTextEntry& text : texts) m_fontCache.SetBoldFont(this, text.control, m_nFontSize);
  m_title.SetTextColor(kTitleColor);
  return true;
}

void CWizardPage1::DoDataExchange(ui::DataExchange& dx) { ui::DDX_Control(dx, IDC_TITLE, m_title); }

bool CWizardPage1::PreTranslateMessage(const ui::KeyMessage& message) {
  // True marks the key as handled, and the base class is not asked about Escape.
  return message.key == ui::VK_ESCAPE || CBaseDialog::PreTranslateMessage(message);
}
