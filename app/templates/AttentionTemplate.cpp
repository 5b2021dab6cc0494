/*
 * Lays out the notice dialog: a picture, three texts, a check box and the default OK button.
 */
#include "app/templates/DialogTemplates.h"

using namespace ui;

namespace {

// Ids do not follow the position: 1313 at y 56 stands above 1312, which runs from 69 to 195, 7
// units above the check box.
constexpr ControlTemplate kControls[] = {
    {1310, ControlKind::Picture, 0, 0, 0, 13, 13, ""},
    {1311, ControlKind::Static, 0, 8, 29, 256, 25, ""},    // first line
    {1313, ControlKind::Static, 0, 8, 56, 256, 12, ""},    // warning line
    {1312, ControlKind::Static, 0, 15, 69, 249, 126, ""},  // body
    {1314, ControlKind::CheckBox, 0, 8, 202, 169, 10, ""},  // do not show again
    {1315, ControlKind::DefPushButton, 0, 198, 202, 59, 14, "OK"},
};

}  // namespace

const DialogTemplate kAttentionTemplate{
    IDD_ATTENTION, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 271, 222, "Halvorane", "MS Shell Dlg", 9, kControls};
