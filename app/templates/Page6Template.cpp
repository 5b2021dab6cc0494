/*
 * Lays out the destination page: the parent folder with its browse button, the folder name, and
 * below them the status line, bar and count used while saving.
 */
#include "app/templates/DialogTemplates.h"
#include "app/templates/PageTemplate.h"

using namespace ui;

namespace {

// Only 1276 takes typing, since 1275 is read-only. The bar and the right-aligned count line share
// their right edge: 5 + 290 and 123 + 172 both give 295.
constexpr ControlTemplate kControls[] = {
    {1270, ControlKind::Static, 0, 4, 7, 235, 11, ""},                       // heading
    {1271, ControlKind::Static, 0, 4, 31, 227, 11, ""},                      // folder line caption
    {1275, ControlKind::Edit, ES_READONLY | ES_AUTOHSCROLL, 4, 46, 226, 14, ""},  // parent folder
    {1277, ControlKind::PushButton, 0, 239, 45, 57, 16, ""},                 // browse
    {1272, ControlKind::Static, 0, 4, 71, 274, 11, ""},                      // name line caption
    {1276, ControlKind::Edit, ES_AUTOHSCROLL | WS_BORDER, 4, 84, 226, 14, ""},  // folder name
    {1274, ControlKind::Static, SS_CENTER, 0, 115, 300, 15, ""},             // status while saving
    {1278, ControlKind::ProgressBar, 0, 5, 139, 290, 14, ""},
    {1273, ControlKind::Static, SS_RIGHT, 123, 162, 172, 11, ""},  // count line
};

}  // namespace

const DialogTemplate kPage6Template{IDD_PAGE6, kPageStyle, kPageWidth, kPageHeight, "", kPageFace, kPagePoints, kControls};
