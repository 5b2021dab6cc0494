#pragma once
// The main dialog as the pages reach it: they are its children, and some of their keys move the
// focus to its buttons or run its Next.
#include "app/ui/Dialog.h"

inline constexpr int IDC_MAIN_BACK = 1103;
inline constexpr int IDC_MAIN_NEXT = 1104;
inline constexpr int IDC_MAIN_CANCEL = 1105;

// The focus on a button of the page's main window, which then pushes its members to its controls.
void FocusMainWindowButton(ui::Dialog& page, int button);

// The main window's command, as if its button were pressed.
void RunMainWindowCommand(ui::Dialog& page, int button);

// Enables or disables a button of the main window.
void EnableMainWindowButton(ui::Dialog& page, int button, bool enable);
