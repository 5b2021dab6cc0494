/*
 * Lays out the welcome page as three static texts, one under the other. Style, size and font come
 * from PageTemplate.h, so they match the other pages.
 */
#include "app/templates/DialogTemplates.h"
#include "app/templates/PageTemplate.h"

using namespace ui;

namespace {

constexpr ControlTemplate kControls[] = {
    {1200, ControlKind::Static, 0, 4, 10, 276, 35, ""},   // introduction
    {1201, ControlKind::Static, 0, 4, 62, 276, 15, ""},   // title line
    {1202, ControlKind::Static, 0, 4, 123, 276, 26, ""},  // instruction
};

}  // namespace

const DialogTemplate kPage1Template{IDD_PAGE1, kPageStyle, kPageWidth, kPageHeight, "", kPageFace, kPagePoints, kControls};
