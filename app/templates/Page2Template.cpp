/*
 * Lays out the drive page: a captioned single-selection report list with a note and a button
 * beneath it.
 */
#include "app/templates/DialogTemplates.h"
#include "app/templates/PageTemplate.h"

using namespace ui;

namespace {

// The list ends at y 42 + 92 = 134, 10 units above the note and the button, which ends at x 296 of
// 297.
constexpr ControlTemplate kControls[] = {
    {1210, ControlKind::Static, 0, 4, 10, 291, 16, ""},  // heading
    {1211, ControlKind::Static, 0, 4, 29, 157, 10, ""},  // list caption
    {1213, ControlKind::ListView, LVS_REPORT | LVS_SINGLESEL | WS_BORDER | WS_TABSTOP, 5, 42, 290, 92, ""},
    {1212, ControlKind::Static, 0, 4, 144, 231, 29, ""},  // no-drive note
    {1214, ControlKind::PushButton, 0, 239, 144, 57, 16, ""},  // refresh
};

}  // namespace

const DialogTemplate kPage2Template{IDD_PAGE2, kPageStyle, kPageWidth, kPageHeight, "", kPageFace, kPagePoints, kControls};
