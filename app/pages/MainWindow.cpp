/*
 * Passes a page's requests on to the main dialog, its parent; for a page without a parent they do
 * nothing.
 */
#include "app/pages/MainWindow.h"

void FocusMainWindowButton(ui::Dialog& page, int button) {
  ui::Dialog* main = page.GetParent();
  if (!main) return;
  main->SetItemFocus(button);
  main->UpdateData(false);
}

void RunMainWindowCommand(ui::Dialog& page, int button) {
  if (ui::Dialog* main = page.GetParent()) main->OnCommand(button);
}

void EnableMainWindowButton(ui::Dialog& page, int button, bool enable) {
  if (ui::Dialog* main = page.GetParent()) main->EnableItem(button, enable);
}
