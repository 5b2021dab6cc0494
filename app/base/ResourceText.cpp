/*
 * Looks strings up in the application object's library and puts them into controls; the table form
 * repeats the single one.
 */
#include "app/base/ResourceText.h"

#include "app/base/ResourceApp.h"

bool LoadResourceString(unsigned id, std::string& out) {
  const CResourceApp* app = GetResourceApp();
  // Having no application object or no loaded library counts as a missing string.
  if (!app || !app->m_hResDll) return false;
  std::optional<std::string> text = app->m_hResDll->LoadString(id);
  if (!text) return false;
  out = std::move(*text);
  return true;
}

bool SetDlgItemTextFromResource(int control, ui::Dialog* dialog, unsigned id) {
  std::string text;
  if (!LoadResourceString(id, text)) return false;
  if (control != 0) dialog->SetDlgItemText(control, text);
  return true;
}

bool SetDlgItemTextsFromTable(std::span<const ResourceTextEntry> table, ui::Dialog* dialog) {
  for (const ResourceTextEntry& entry : table) {
    // Controls filled before the missing string keep their new texts.
    if (!SetDlgItemTextFromResource(entry.control, dialog, unsigned(entry.string))) return false;
  }
  return true;
}
