/*
 * Lays out the wizard's frame: the area for the pages, two pictures, the three buttons below and a
 * line along the top edge.
 */
#include "app/templates/DialogTemplates.h"

using namespace ui;

namespace {

// Control 1100 is 297 by 178, the same as kPageWidth and kPageHeight, so the two must change
// together. It ends at y 200, 8 units above the buttons, and at x 386 of the dialog's 392.
constexpr ControlTemplate kControls[] = {
    {1100, ControlKind::Static, 0, 89, 22, 297, 178, ""},  // where the pages go
    {1101, ControlKind::Picture, 0, 0, 0, 11, 11, ""},     // side picture
    {1102, ControlKind::Picture, 0, 0, 18, 11, 11, ""},    // step picture
    {1103, ControlKind::PushButton, 0, 93, 208, 57, 16, "Back"},
    {1104, ControlKind::PushButton, 0, 163, 208, 57, 16, "Next"},
    {1105, ControlKind::PushButton, 0, 328, 208, 57, 16, "Cancel"},
    {IDC_STATIC, ControlKind::Line, 0, 0, 0, 392, 1, ""},
};

}  // namespace

const DialogTemplate kMainTemplate{IDD_MAIN,
                                   WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                   392,
                                   240,
                                   "Halvorane",
                                   "MS Shell Dlg",
                                   11,
                                   kControls};
