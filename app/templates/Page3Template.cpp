#include "app/templates/DialogTemplates.h"
#include "app/templates/PageTemplate.h"

using namespace ui;

namespace {

// The summary lines: label, ":" and value, at 6, 94 and 109.
constexpr ControlTemplate kControls[] = {
    {1220, ControlKind::Static, 0, 4, 10, 276, 11, ""},  // heading
    {1221, ControlKind::Static, 0, 6, 49, 86, 12, ""},   // drive
    {1224, ControlKind::Static, 0, 94, 49, 8, 12, ":"},
    {1227, ControlKind::Static, 0, 109, 49, 170, 12, ""},
    {1222, ControlKind::Static, 0, 6, 64, 86, 12, ""},  // capacity
    {1225, ControlKind::Static, 0, 94, 64, 8, 12, ":"},
    {1228, ControlKind::Static, 0, 109, 64, 170, 12, ""},
    {1223, ControlKind::Static, 0, 6, 78, 91, 25, ""},  // expected time
    {1226, ControlKind::Static, 0, 94, 78, 8, 12, ":"},
    {1229, ControlKind::Static, 0, 109, 78, 170, 12, ""},
    {1230, ControlKind::Static, 0, 4, 164, 281, 11, ""},  // note at the bottom
    {1367, ControlKind::GroupBox, 0, 96, 91, 184, 66, ""},  // movie option
    {1231, ControlKind::Static, 0, 100, 101, 174, 44, ""},
    {1364, ControlKind::CheckBox, 0, 100, 142, 150, 11, ""},  // skip AVCHD salvage
};

}  // namespace

const DialogTemplate kPage3Template{IDD_PAGE3, kPageStyle, kPageWidth, kPageHeight, "", kPageFace, kPagePoints, kControls};
