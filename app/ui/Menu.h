#pragma once
// Menus the dialogs build from their texts: a menu bar of pop-up menus, set on a dialog with
// Dialog::SetMenu, and pop-up menus shown at a point. Choosing an item is a command of the item's id
// for the dialog that owns the menu (Dialog::OnCommand). Choosing an item never changes its check
// mark: the dialog's handler sets the marks itself.
#include <memory>
#include <string>
#include <vector>

#include "app/ui/Types.h"

namespace ui {

class Dialog;

namespace detail {
struct MenuData;
}

class Menu {
 public:
  static std::unique_ptr<Menu> CreateMenuBar();
  static std::unique_ptr<Menu> CreatePopupMenu();
  ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  // A new pop-up menu at the end of this one, titled text; owned by this menu.
  Menu& AppendPopup(const std::string& text);
  // An item at the end; a separator's id is kept but it cannot be chosen.
  void AppendItem(int id, const std::string& text);
  void AppendSeparator(int id);

  // The operations below act on the item of that id in this menu or any of its pop-ups, and do
  // nothing for an id that is not there.
  void CheckMenuItem(int id, bool checked);
  // The radio mark on check and off the other items from first to last (ids in that range); the
  // items become radio items.
  void CheckMenuRadioItem(int first, int last, int check);
  void EnableMenuItem(int id, bool enabled);  // false grays the item
  bool IsChecked(int id) const;
  bool IsEnabled(int id) const;
  bool HasItem(int id) const;

  // Shows this pop-up menu with its top-left corner at a screen point and waits until it closes;
  // an item chosen is a command for owner. Answers the chosen id, 0 when none.
  int TrackPopupMenu(Dialog& owner, Point screen);

 private:
  friend struct MenuAccess;
  explicit Menu(bool bar);
  std::unique_ptr<detail::MenuData> m_data;
};

}  // namespace ui
