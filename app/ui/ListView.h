#pragma once
// The list view: rows of texts in columns, each row with an optional check box and a picture from an
// image list, one row selected at a time. Rows are numbered from 0 in the order they were inserted
// and are never sorted. The report view shows the rows with column headers and small pictures;
// OnNotify of the dialog hears of check and selection changes, double clicks and right clicks.
//
// The rows live in one model apart from the view that shows them (ListViewWidget.h), so that a
// further view of the same rows (tiles with the large pictures, label editing, cell tool tips) can
// be added beside the report view and switched to, keeping ticks and the selection.
#include <cstdint>
#include <string>

#include "app/ui/Dialog.h"
#include "app/ui/Picture.h"

namespace ui {

// Column alignments.
inline constexpr int LVCFMT_LEFT = 0;
inline constexpr int LVCFMT_RIGHT = 1;
inline constexpr int LVCFMT_CENTER = 2;

// Extended styles (combined with |).
inline constexpr unsigned LVS_EX_CHECKBOXES = 1u << 0;
inline constexpr unsigned LVS_EX_FULLROWSELECT = 1u << 1;

// The image lists of a list view.
inline constexpr int LVSIL_NORMAL = 0;  // the large pictures, for a tile view
inline constexpr int LVSIL_SMALL = 1;   // the small pictures of the report view

class ListView : public Control {
 public:
  int InsertColumn(int column, const std::string& title, int format, int width);
  int GetColumnCount() const;

  // The row's index, or -1 when row lies beyond the end (inserting at the end is allowed).
  int InsertItem(int row, const std::string& text, int image = -1);
  bool SetItemText(int row, int column, const std::string& text);
  std::string GetItemText(int row, int column) const;
  bool SetItemImage(int row, int image);
  // A value of the owner's kept with the row (0 until set), never shown.
  bool SetItemData(int row, std::uintptr_t data);
  std::uintptr_t GetItemData(int row) const;
  bool DeleteItem(int row);
  bool DeleteAllItems();
  int GetItemCount() const;
  // Room for count rows, so that filling the list does not grow it row by row.
  void SetItemCount(int count);

  bool SetCheck(int row, bool checked);
  bool GetCheck(int row) const;
  // Selects the row and makes it the current row (-1 clears the selection).
  void SelectItem(int row);
  int GetSelectedItem() const;  // -1 when none
  bool EnsureVisible(int row);

  void SetExtendedStyle(unsigned style);
  unsigned GetExtendedStyle() const;
  // The image list shown for which (LVSIL_SMALL, LVSIL_NORMAL); an empty handle detaches it.
  void SetImageList(const ImageList* images, int which);

  // Off while many rows change: the list is drawn again when it is switched back on.
  void SetRedraw(bool redraw);
  void SetFocus();
};

}  // namespace ui
