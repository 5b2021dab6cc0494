#pragma once
// The program's own pictures that its dialogs show: the icon of its windows and the side picture.
inline constexpr int kProgramIcon = 140;
inline constexpr int kProgramBitmap = 142;
