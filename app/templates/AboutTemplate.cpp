/*
 * Lays out the about box: a picture in the corner, two read-only multi-line texts, two static
 * lines, a dividing line and the default OK button.
 */
#include "app/templates/DialogTemplates.h"

using namespace ui;

namespace {

constexpr ControlTemplate kControls[] = {
    {1324, ControlKind::Picture, 0, 0, 0, 23, 22, ""},
    {1320, ControlKind::Edit, ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL, 9, 35, 253, 25, ""},
    {1323, ControlKind::Static, 0, 15, 68, 242, 13, ""},
    {1321, ControlKind::Edit, ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | WS_BORDER, 11, 83, 247, 72, ""},
    {IDC_STATIC, ControlKind::Line, 0, 9, 160, 252, 1, ""},
    {1322, ControlKind::Static, 0, 7, 168, 256, 13, ""},
    {1325, ControlKind::DefPushButton, 0, 107, 187, 53, 18, "OK"},
};

}  // namespace

// The extern declaration in DialogTemplates.h gives this constant external linkage. Without that
// include it would be local to this file and FindDialogTemplate's table would not link.
const DialogTemplate kAboutTemplate{
    IDD_ABOUTBOX, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 272, 210, "Halvorane", "MS Shell Dlg", 8, kControls};
