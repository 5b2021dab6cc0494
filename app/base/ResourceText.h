#pragma once
// The texts of the resource library, put into controls by id. A string the library lacks is never
// replaced by a built-in text: the loaders answer false and the control keeps its text.
#include <span>
#include <string>

#include "app/ui/Dialog.h"

// String id from the application object's resource library into out; false, out unchanged, when
// the library lacks it.
bool LoadResourceString(unsigned id, std::string& out);

// String id as the text of control (0: only whether the string exists).
bool SetDlgItemTextFromResource(int control, ui::Dialog* dialog, unsigned id);

struct ResourceTextEntry {
  int control;  // 0: only whether the string exists
  int string;
};

// Each entry in order until the first string the library lacks; the entries after it are left alone.
// Answers whether every string existed.
bool SetDlgItemTextsFromTable(std::span<const ResourceTextEntry> table, ui::Dialog* dialog);
