/*
 * Lays out the progress page: title, centred status line, animation, progress bar and the small
 * figures below it.
 */
#include "app/templates/DialogTemplates.h"
#include "app/templates/PageTemplate.h"

using namespace ui;

namespace {

constexpr ControlTemplate kControls[] = {
    {1240, ControlKind::Static, 0, 8, 11, 213, 19, ""},            // title
    {1244, ControlKind::Static, SS_CENTER, 0, 45, 295, 14, ""},    // status line
    {1246, ControlKind::Animation, ACS_CENTER | ACS_TRANSPARENT, 0, 70, 290, 32, ""},
    {1245, ControlKind::ProgressBar, 0, 6, 125, 290, 14, ""},
    {1243, ControlKind::Static, SS_RIGHT, 143, 151, 149, 10, ""},  // estimate line, never shown
    {1241, ControlKind::Static, 0, 5, 162, 130, 10, ""},           // found count
    {1242, ControlKind::Static, SS_RIGHT, 140, 162, 152, 10, ""},  // elapsed time
};

}  // namespace

const DialogTemplate kPage4Template{IDD_PAGE4, kPageStyle, kPageWidth, kPageHeight, "", kPageFace, kPagePoints, kControls};
