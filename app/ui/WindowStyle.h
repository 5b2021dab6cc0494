#pragma once
// A dialog's window restyled after it was made, as a window's style bits are changed once it
// exists: a pane inside another dialog's client area, or a window of its own with the caption and
// frame its style asks for. Also the screen's work area, and the size handler of a window.
#include <functional>

#include "app/ui/Dialog.h"

namespace ui {

// The dialog's window becomes a child of host's client area, without caption or frame; hidden
// until shown, then placed by MoveWindow in host's client coordinates.
void MakeChildWindow(Dialog& dialog, Dialog& host);
// The dialog's window becomes a window of its own with what style names of WS_CAPTION, WS_SYSMENU,
// WS_THICKFRAME (the user may size it) and WS_MAXIMIZEBOX, a tool window with WS_EX_TOOLWINDOW;
// hidden. It stays above owner's window when there is one.
void MakeOwnWindow(Dialog& dialog, unsigned style, Dialog* owner);
// Places a window of its own: its frame's rectangle in screen coordinates, its size left free for
// the user to change when its style lets them.
void PlaceWindow(Dialog& dialog, const Rect& frame);
// A maximised window back to its normal placement.
void ShowNormal(Dialog& dialog);

// The part of the screen that windows may take (without panels and docks), of the screen the
// dialog lies on, or of the primary screen.
Rect GetWorkArea(const Dialog* dialog);

// Called after every change of the size of the dialog's client area, while its window exists.
void SetSizeHandler(Dialog& dialog, std::function<void()> handler);

}  // namespace ui
