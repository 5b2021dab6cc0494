#pragma once
// What the wizard's pages share: child dialogs of the main dialog's page rectangle, without a caption.
#include "app/ui/DialogTemplate.h"

inline constexpr unsigned kPageStyle = ui::WS_CHILD;
inline constexpr int kPageWidth = 297;
inline constexpr int kPageHeight = 178;
inline constexpr char kPageFace[] = "MS Shell Dlg";
inline constexpr int kPagePoints = 9;
