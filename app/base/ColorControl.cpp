/*
 * Keeps a control's two colours and hands both to its dialog whenever either changes; colours set
 * before there is a window are applied on attaching.
 */
#include "app/base/ColorControl.h"

CColorControl::CColorControl(ui::COLORREF text, ui::COLORREF background) : m_crText(text), m_crBack(background) {}

void CColorControl::SetTextColor(ui::COLORREF text) {
  m_crText = text;
  Apply();
}

void CColorControl::SetBackColor(ui::COLORREF background) {
  m_crBack = background;
  Apply();
}

void CColorControl::OnAttach() { Apply(); }

void CColorControl::Apply() {
  if (HasWindow()) m_dialog->SetItemColors(m_id, m_crText, m_crBack);
}
