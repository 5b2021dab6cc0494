/*
 * Builds menus from Qt's menu widgets and turns a choice into a command for a dialog. Each menu
 * keeps its own items and owns its pop-ups: searches and check marks go down this tree, while a
 * choice climbs the parent pointers to the outermost menu, where the owner dialog is kept.
 * AttachMenuBar or TrackPopupMenu has to set that owner first; without it a choice only puts the
 * marks back.
 */
#include "app/ui/Menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "app/ui/ControlWidgets.h"
#include "app/ui/DialogWidget.h"
#include "app/ui/QtAccess.h"

namespace ui {

namespace detail {

struct MenuData;

struct MenuItem {
  int id;
  QAction* action;  // owned by the widget of its menu
  MenuData* menu;
  // The mark the handlers asked for, kept apart from the action's own state because Qt toggles a
  // checkable action when it is clicked.
  bool checked = false;
};

struct MenuData {
  MenuData* parent = nullptr;
  Dialog* owner = nullptr;  // of the outermost menu: the dialog its commands go to
  // Becomes null when Qt deletes the widget first, so that the destructor does not delete it
  // again.
  QPointer<QWidget> widget;  // the QMenuBar or QMenu
  std::vector<std::unique_ptr<Menu>> popups;
  std::vector<MenuItem> items;
  QActionGroup* radioGroup = nullptr;

  MenuData& Root() { return parent ? parent->Root() : *this; }
  MenuItem* Find(int id);
  void ShowChecks();
  void Choose(int id);
};

}  // namespace detail

struct MenuAccess {
  static detail::MenuData& Data(Menu& menu) { return *menu.m_data; }
};

namespace detail {

// Looks through this menu's own items, then depth-first through its pop-ups; of duplicate ids the
// first found wins. The pointer holds only until the next item is appended to that menu.
MenuItem* MenuData::Find(int id) {
  for (MenuItem& item : items) {
    if (item.id == id) return &item;
  }
  for (auto& popup : popups) {
    if (MenuItem* item = MenuAccess::Data(*popup).Find(id)) return item;
  }
  return nullptr;
}

// The check marks as the handlers set them, whatever a click did to them.
void MenuData::ShowChecks() {
  for (MenuItem& item : items) {
    if (item.action->isCheckable()) item.action->setChecked(item.checked);
  }
  for (auto& popup : popups) MenuAccess::Data(*popup).ShowChecks();
}

void MenuData::Choose(int id) {
  MenuData& root = Root();
  // Qt has already toggled the clicked action, and in a radio group unmarked another, so the whole
  // tree is put back before the handler runs and sets marks of its own.
  root.ShowChecks();
  if (!root.owner) return;
  if (DialogWidget* window = WidgetOf(*root.owner)) window->Dispatch([id](Dialog& d) { d.OnCommand(id); });
}

}  // namespace detail

Menu::Menu(bool bar) : m_data(std::make_unique<detail::MenuData>()) {
  if (bar) m_data->widget = new QMenuBar();
  else m_data->widget = new QMenu();
}

Menu::~Menu() {
  // The pop-ups' widgets are not children of this one, so each pop-up deletes its own, while the
  // widget that lists their actions still exists.
  m_data->popups.clear();
  delete m_data->widget.data();
}

std::unique_ptr<Menu> Menu::CreateMenuBar() { return std::unique_ptr<Menu>(new Menu(true)); }

std::unique_ptr<Menu> Menu::CreatePopupMenu() { return std::unique_ptr<Menu>(new Menu(false)); }

Menu& Menu::AppendPopup(const std::string& text) {
  auto popup = std::unique_ptr<Menu>(new Menu(false));
  detail::MenuData& data = *popup->m_data;
  // A plain pointer to the parent's heap data, whose address holds as long as the parent menu
  // lives.
  data.parent = m_data.get();
  auto* menu = static_cast<QMenu*>(data.widget.data());
  menu->setTitle(detail::ToQString(text));
  m_data->widget->addAction(menu->menuAction());
  m_data->popups.push_back(std::move(popup));
  return *m_data->popups.back();
}

void Menu::AppendItem(int id, const std::string& text) {
  auto* action = new QAction(detail::ToQString(text), m_data->widget);
  detail::MenuData* data = m_data.get();
  // The action is also the connection's context, and it goes with the widget, which ~Menu deletes
  // before the data captured here.
  QObject::connect(action, &QAction::triggered, action, [data, id] { data->Choose(id); });
  m_data->widget->addAction(action);
  m_data->items.push_back({id, action, m_data.get()});
}

void Menu::AppendSeparator(int id) {
  auto* action = new QAction(m_data->widget);
  action->setSeparator(true);
  m_data->widget->addAction(action);
  // Kept so that HasItem finds the id; with no connection made, it sends no command.
  m_data->items.push_back({id, action, m_data.get()});
}

void Menu::CheckMenuItem(int id, bool checked) {
  detail::MenuItem* item = m_data->Find(id);
  if (!item) return;
  item->checked = checked;
  item->action->setCheckable(true);
  // setChecked does not emit triggered, so setting a mark from code sends no command.
  item->action->setChecked(checked);
}

// With first 10, last 12 and check 11, item 11 is stored as checked, 10 and 12 as unchecked; ids
// not found are skipped. The marks are shown only once all are stored.
void Menu::CheckMenuRadioItem(int first, int last, int check) {
  for (int id = first; id <= last; ++id) {
    detail::MenuItem* item = m_data->Find(id);
    if (!item) continue;
    detail::MenuData& menu = *item->menu;
    if (!menu.radioGroup) menu.radioGroup = new QActionGroup(menu.widget);
    item->action->setCheckable(true);
    menu.radioGroup->addAction(item->action);
    item->checked = id == check;
  }
  m_data->Root().ShowChecks();
}

void Menu::EnableMenuItem(int id, bool enabled) {
  if (detail::MenuItem* item = m_data->Find(id)) item->action->setEnabled(enabled);
}

bool Menu::IsChecked(int id) const {
  const detail::MenuItem* item = m_data->Find(id);
  return item && item->checked;
}

bool Menu::IsEnabled(int id) const {
  const detail::MenuItem* item = m_data->Find(id);
  return item && item->action->isEnabled();
}

bool Menu::HasItem(int id) const { return m_data->Find(id); }

int Menu::TrackPopupMenu(Dialog& owner, Point screen) {
  auto* menu = qobject_cast<QMenu*>(m_data->widget.data());
  if (!menu) return 0;
  m_data->owner = &owner;
  // Runs its own event loop, so the command reaches the owner through Choose before this returns.
  // A menu closed without a choice gives null, which matches no item.
  const QAction* chosen = menu->exec(QPoint(screen.x, screen.y));
  m_data->owner = nullptr;
  for (const detail::MenuItem& item : m_data->items) {
    if (item.action == chosen) return item.id;
  }
  return 0;
}

// The dialog is kept as a plain pointer, so it must outlive any choice from the bar. Answers null
// for a pop-up menu.
QMenuBar* AttachMenuBar(Menu& menu, Dialog& owner) {
  detail::MenuData& data = MenuAccess::Data(menu);
  data.owner = &owner;
  return qobject_cast<QMenuBar*>(data.widget.data());
}

}  // namespace ui
