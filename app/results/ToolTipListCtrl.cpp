/*
 * Keeps one tip text per list cell in a map and drops the tips along with their rows.
 * OnToolHitTest turns a pointer position into a key, which OnCellTipText splits again to look up
 * the text.
 */
#include "app/results/ToolTipListCtrl.h"

#include <algorithm>

#include "common/BoundedText.h"

namespace {

// Cell (12, 1) gets 1201, which / 100 and % 100 split back into 12 and 1; this holds only for
// subitems below 100.
int TipKey(int item, int subitem) { return item * 100 + subitem; }

}  // namespace

bool CToolTipListCtrl::DeleteAllItems() {
  if (!ui::IconListView::DeleteAllItems()) return false;
  DeleteAllCellTips();
  return true;
}

bool CToolTipListCtrl::DeleteItem(int item) {
  if (!ui::IconListView::DeleteItem(item)) return false;
  for (int column = 0; column < GetColumnCount(); ++column) m_tips.erase(TipKey(item, column));
  return true;
}

void CToolTipListCtrl::DeleteAllCellTips() { m_tips.clear(); }

void CToolTipListCtrl::SetCellTipText(int item, int subitem, const std::string& text) {
  m_tips[TipKey(item, subitem)] = text;
}

std::string CToolTipListCtrl::GetCellTipText(int item, int subitem) const {
  const auto tip = m_tips.find(TipKey(item, subitem));
  return tip == m_tips.end() ? std::string() : tip->second;
}

int CToolTipListCtrl::OnToolHitTest(ui::Point point) const {
  unsigned flags = 0;
  int subitem = -1;
  const int item = HitTest(point, flags, subitem);
  // m_wHitMask starts at 0, so no tip shows until the owner sets it.
  if (item < 0 || !(flags & m_wHitMask)) return -1;
  return TipKey(item, subitem);
}

std::string CToolTipListCtrl::OnCellTipText(ui::Point point) {
  const int tool = OnToolHitTest(point);
  if (tool < 0) return {};
  const std::string text = GetCellTipText(tool / 100, tool % 100);
  return text.substr(0, characterBoundaryAtOrBefore(text.c_str(), std::min(text.size(), kMaxTipBytes)));
}
