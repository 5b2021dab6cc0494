#include "app/templates/DialogTemplates.h"
#include "app/templates/PageTemplate.h"

using namespace ui;

namespace {

// The page places the list and the preview button in pixels when it initialises.
constexpr ControlTemplate kControls[] = {
    {1250, ControlKind::Static, 0, 3, 2, 292, 10, ""},  // title
    {1264, ControlKind::ListView, LVS_ICON | LVS_SINGLESEL | LVS_EDITLABELS | WS_BORDER | WS_TABSTOP, 1, 16, 194, 109, ""},
    {1260, ControlKind::CheckBox, 0, 3, 128, 99, 10, ""},           // tick all
    {1261, ControlKind::CheckBox, 0, 3, 140, 99, 10, ""},           // clear all
    {1252, ControlKind::Static, SS_RIGHT, 122, 128, 170, 10, ""},  // total size
    {1251, ControlKind::Static, SS_RIGHT, 122, 140, 170, 10, ""},  // ticked count
    {1259, ControlKind::Static, 0, 155, 142, 8, 8, ""},            // source of the thumbnails' drawing surface
    {1262, ControlKind::PushButton, 0, 212, 128, 75, 16, ""},      // play or stop the preview
};

}  // namespace

const DialogTemplate kPage5Template{IDD_PAGE5, kPageStyle, kPageWidth, kPageHeight, "", kPageFace, kPagePoints, kControls};
