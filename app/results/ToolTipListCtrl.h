#pragma once
// The result list: a list view (with its icon view) that shows a tool tip per cell, the text of
// cell (item, subitem) kept under the key item x 100 + subitem. A tip shows only where the hit
// test of the pointer meets m_wHitMask.
#include <string>
#include <unordered_map>

#include "app/ui/IconListView.h"

class CToolTipListCtrl : public ui::IconListView {
 public:
  static constexpr size_t kMaxTipBytes = 80;

  bool DeleteAllItems();
  // The tips of the row's cells go with it; the tips of the rows after it keep their keys.
  bool DeleteItem(int item);
  void DeleteAllCellTips();
  void SetCellTipText(int item, int subitem, const std::string& text);
  std::string GetCellTipText(int item, int subitem) const;
  // The tool at a point of the list: item x 100 + subitem, or -1 where no tip may show.
  int OnToolHitTest(ui::Point point) const;

  unsigned m_wHitMask = 0;

 protected:
  // At most 80 bytes of the cell's tip, never cutting a character.
  std::string OnCellTipText(ui::Point point) override;

 private:
  std::unordered_map<int, std::string> m_tips;
};
