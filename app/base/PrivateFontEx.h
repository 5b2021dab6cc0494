#pragma once
// The fonts a dialog makes for its controls, one per cell height and weight, made on first use and
// kept as long as the dialog object.
#include <memory>
#include <string>
#include <vector>

#include "app/ui/Dialog.h"
#include "app/ui/Font.h"

class CPrivateFontEx {
 public:
  CPrivateFontEx();
  virtual ~CPrivateFontEx();

  // The control of id gets the bold (weight 700) or normal fixed-pitch (weight 400) font of
  // points at the dialog's resolution; FALSE when the dialog has no window or no such control.
  bool SetBoldFont(ui::Dialog* dialog, int id, int points);
  bool SetNormalFont(ui::Dialog* dialog, int id, int points);

  std::size_t GetFontCount() const { return m_fonts.size(); }

  std::string m_strFaceName;  // the face of new fonts

 private:
  bool SetFont(ui::Dialog* dialog, int id, int points, int weight, bool fixedPitch);

  std::vector<std::unique_ptr<ui::Font>> m_fonts;
};
