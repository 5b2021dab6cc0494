/*
 * Lays out the captionless preview window. Picture area and slider both span its 110 units, and
 * the slider ends at 101 + 19 = 120, the full height.
 */
#include "app/templates/DialogTemplates.h"

using namespace ui;

namespace {

constexpr ControlTemplate kControls[] = {
    {1360, ControlKind::Static, WS_EX_CLIENTEDGE, 0, 0, 110, 102, ""},  // becomes the preview control
    {1353, ControlKind::TrackBar, TBS_NOTICKS, 0, 101, 110, 19, ""},  // position slider
};

}  // namespace

const DialogTemplate kPreviewTemplate{IDD_PREVIEW, WS_POPUP | WS_EX_TOOLWINDOW, 110, 120, "", "ＭＳ Ｐゴシック", 9, kControls};
