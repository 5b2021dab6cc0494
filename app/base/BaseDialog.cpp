/*
 * Builds a dialog on the template its id finds and, when the window is initialised, takes the font
 * face and size from the string library.
 */
#include "app/base/BaseDialog.h"

#include <sstream>

#include "app/base/ResourceText.h"
#include "app/templates/DialogTemplates.h"

namespace {

constexpr unsigned kFontFaceString = 10230;
constexpr unsigned kFontSizeString = 10231;

const ui::DialogTemplate& TemplateOf(unsigned id) {
  // Used for an id that no template has, so that the base class still gets a valid reference;
  // being static, it outlives the call.
  static const ui::DialogTemplate kNone{0, ui::WS_POPUP, 0, 0, "", nullptr, 0, {}};
  const ui::DialogTemplate* dialogTemplate = FindDialogTemplate(id);
  return dialogTemplate ? *dialogTemplate : kNone;
}

}  // namespace

CBaseDialog::CBaseDialog(unsigned templateId, ui::Dialog* parent) : ui::Dialog(TemplateOf(templateId), parent) {}

bool CBaseDialog::OnInitDialog() {
  ui::Dialog::OnInitDialog();
  LoadDialogFont();
  return true;
}

bool CBaseDialog::LoadDialogFont() {
  if (!LoadResourceString(kFontFaceString, m_strFontFace)) return false;
  std::string size;
  if (!LoadResourceString(kFontSizeString, size)) return false;
  std::istringstream(size) >> m_nFontSize;
  m_fontCache.m_strFaceName = m_strFontFace;
  return true;
}
