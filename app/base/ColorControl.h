#pragma once
// A static or an edit that colours itself: its text colour on its own background colour. The owner
// builds it with chosen colours and changes them later; the control shows the change at once.
#include "app/ui/Dialog.h"
#include "app/ui/Types.h"

class CColorControl : public ui::Control {
 public:
  CColorControl(ui::COLORREF text, ui::COLORREF background);

  void SetTextColor(ui::COLORREF text);
  void SetBackColor(ui::COLORREF background);

  ui::COLORREF m_crText;
  ui::COLORREF m_crBack;

 protected:
  void OnAttach() override;

 private:
  void Apply();
};

// The two colour controls of the dialogs colour themselves alike.
class CColorEdit : public CColorControl {
  using CColorControl::CColorControl;
};

class CColorStatic : public CColorControl {
  using CColorControl::CColorControl;
};
