#include "app/templates/DialogTemplates.h"
#include "app/templates/PageTemplate.h"

using namespace ui;

namespace {

constexpr ControlTemplate kControls[] = {
    {1280, ControlKind::Static, 0, 28, 31, 214, 49, ""},        // result message
    {1281, ControlKind::CheckBox, 0, 28, 98, 204, 10, ""},      // open the saved folder
    {1282, ControlKind::Static, 0, 28, 118, 248, 30, ""},       // note on the special folders
    {1366, ControlKind::PushButton, 0, 115, 150, 80, 16, ""},  // help on them
};

}  // namespace

const DialogTemplate kPage7Template{IDD_PAGE7, kPageStyle, kPageWidth, kPageHeight, "", kPageFace, kPagePoints, kControls};
