#pragma once
// The base of the program's dialogs: a dialog of one of the wizard's templates whose font face and
// point size come from the resource library (strings 10230 and 10231), with the font cache that
// makes its bold and normal fonts.
#include <string>

#include "app/base/PrivateFontEx.h"
#include "app/ui/Dialog.h"

class CBaseDialog : public ui::Dialog {
 public:
  // templateId: one of DialogTemplates.h.
  explicit CBaseDialog(unsigned templateId, ui::Dialog* parent = nullptr);

  // The base initialisation, then the dialog font; TRUE.
  bool OnInitDialog() override;
  // The face and size from the library; false, keeping what is missing, when a string is missing.
  bool LoadDialogFont();

  int m_nFontSize = 12;
  CPrivateFontEx m_fontCache;
  std::string m_strFontFace;
};
