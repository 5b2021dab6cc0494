#pragma once
// The wait cursor over every window of the program: on or off, not counted; turning it on twice
// and off once leaves it off.
namespace ui {

void SetWaitCursor(bool on);
bool IsWaitCursorOn();

}  // namespace ui
