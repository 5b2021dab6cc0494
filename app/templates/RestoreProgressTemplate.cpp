/*
 * Lays out a dialog filled by its progress bar: both measure 167 by 16, so resize them together.
 */
#include "app/templates/DialogTemplates.h"

using namespace ui;

namespace {

constexpr ControlTemplate kControls[] = {
    {1316, ControlKind::ProgressBar, 0, 0, 0, 167, 16, ""},
};

}  // namespace

const DialogTemplate kRestoreProgressTemplate{
    IDD_RESTORE_PROGRESS, WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_EX_TOOLWINDOW, 167, 16, "", "ＭＳ Ｐゴシック", 9, kControls};
