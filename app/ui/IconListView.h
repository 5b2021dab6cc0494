#pragma once
// A list view with an icon view beside its report view: the same rows as tiles in a grid of equal
// cells, each the row's large picture (the LVSIL_NORMAL image list, 60 x 45 pixels) with its check
// box at the left and its label below. Ticks, the selection and the current row are the same in
// both views. The label of column 0 can be edited in place (a template with LVS_EDITLABELS), and the
// icon view shows a tool tip per cell that the control supplies.
#include <functional>
#include <string>
#include <vector>

#include "app/ui/ListView.h"

namespace ui {

// Views.
inline constexpr int LV_VIEW_ICON = 0;
inline constexpr int LV_VIEW_DETAILS = 1;

// Where a point lies (combined with |).
inline constexpr unsigned LVHT_NOWHERE = 0x1;
inline constexpr unsigned LVHT_ONITEMICON = 0x2;
inline constexpr unsigned LVHT_ONITEMLABEL = 0x4;
inline constexpr unsigned LVHT_ONITEMSTATEICON = 0x8;  // the check box

class IconListView : public ListView {
 public:
  ~IconListView() override;

  // The report view until set.
  void SetView(int view);
  int GetView() const;
  // Lays the tiles out anew.
  void Arrange();
  void ScrollToTop();

  // The row and column at a point in the list's client coordinates, -1 for neither when it lies on
  // no row; flags tells which part of the cell the point is on.
  int HitTest(Point point, unsigned& flags, int& subItem) const;
  Point ClientToScreen(Point point) const;

  using ListView::InsertItem;
  // A row with the texts of its columns (from column 0), ticked from the start: no change of its
  // texts or its tick for the views to follow.
  int InsertItem(int row, const std::vector<std::string>& texts, int image, bool checked);

  // In place of ListView's, for the view shown now.
  void SetRedraw(bool redraw);
  void SetFocus();
  bool EnsureVisible(int row);

  // Label editing in the view shown now. The characters cannot be typed into a label: they are
  // dropped as they are typed or pasted. When editing ends by Enter or by leaving the editor, the
  // handler is asked, once the editor has closed, whether the row takes the new text; Escape
  // (EndEditLabel(false)) ends it without asking.
  void SetLabelForbiddenCharacters(const std::string& characters);
  void SetLabelEditHandler(std::function<bool(int row, const std::string& text)> handler);
  bool EditLabel(int row);
  bool IsEditingLabel() const;
  void EndEditLabel(bool keep);

  // The tool tips of the icon view: on until switched off.
  void EnableToolTips(bool enable);
  bool AreToolTipsEnabled() const;

 protected:
  void OnAttach() override;
  // The text of the tool tip for a point in the list's client coordinates where the pointer rests;
  // "" shows none.
  virtual std::string OnCellTipText(Point point);

 private:
  void Detach();
  std::function<bool(int, const std::string&)> m_labelHandler;
  std::string m_forbidden;
  bool m_bRedraw = true;
};

}  // namespace ui
