// Dialogs built from the wizard's templates: every control where its template puts it, converted
// with the pinned base units, and the picture statics taking the size of their pictures.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>

#include "app/templates/DialogTemplates.h"
#include "app/ui/Dialog.h"
#include "app/ui/QtAccess.h"
#include "tests/app/support/Screenshots.h"

namespace {

using ui::Rect;

// Walks the dialog's own template, so the expected rectangles come from the same numbers the
// dialog was built from, run through the conversion that the DialogUnits test checks separately.
void ExpectControlsWhereTheTemplateSays(const ui::Dialog& dialog) {
  for (const ui::ControlTemplate& control : dialog.GetTemplate().controls) {
    // Controls with this id share it, so they cannot be looked up one by one.
    if (control.id == ui::IDC_STATIC) continue;
    SCOPED_TRACE(control.id);
    ASSERT_TRUE(dialog.HasItem(control.id));
    EXPECT_EQ(dialog.GetItemRect(control.id), ui::DialogUnitsToPixels(control.x, control.y, control.cx, control.cy));
  }
}

TEST(DialogUnits, AreTwoPixelsEachWayWithTheBaseUnitsPinnedAt8By16) {
  // Position and size go in, edges come out: the right edge is (8 + 256) * 2 = 528 and the bottom
  // is (29 + 25) * 2 = 108.
  EXPECT_EQ(ui::DialogUnitsToPixels(8, 29, 256, 25), (Rect{16, 58, 528, 108}));
  EXPECT_EQ(ui::DialogUnitsToPixels(0, 0, 392, 240), (Rect{0, 0, 784, 480}));
}

TEST(DialogUnits, MulDivRoundsHalvesAwayFromZero) {
  EXPECT_EQ(ui::MulDiv(9, 96, 72), 12);
  EXPECT_EQ(ui::MulDiv(11, 96, 72), 15);   // 14.67
  EXPECT_EQ(ui::MulDiv(3, 1, 2), 2);       // 1.5
  EXPECT_EQ(ui::MulDiv(-3, 1, 2), -2);
  // A zero divisor answers -1, as the Windows function of this name does, instead of dividing.
  EXPECT_EQ(ui::MulDiv(1, 1, 0), -1);
}

TEST(DialogFromTemplate, AttentionDialogHasTheTemplatesRectanglesAndIsGrabbed) {
  ui::Dialog dialog(kAttentionTemplate);
  ASSERT_TRUE(dialog.Create(nullptr));
  EXPECT_EQ(dialog.GetClientRect(), (Rect{0, 0, 542, 444}));
  ExpectControlsWhereTheTemplateSays(dialog);
  EXPECT_EQ(dialog.GetDlgItemText(1315), "OK");

  const std::string path = SaveScreenshot(dialog, "template-138-offscreen");
  ASSERT_FALSE(path.empty());
  // The file is read back from disk, so this checks what was saved and not the widget. A grab
  // grows with the device pixel ratio, so the sizes agree only at a ratio of 1.
  const QImage shot(QString::fromStdString(path));
  EXPECT_EQ(shot.size(), QSize(542, 444));
}

TEST(DialogFromTemplate, EveryTemplateOfTheWizardBuildsWithEveryControlInPlace) {
  ui::Dialog main(kMainTemplate);
  ASSERT_TRUE(main.Create(nullptr));
  for (unsigned id : {100u, 128u, 129u, 130u, 131u, 132u, 133u, 134u, 136u, 138u, 139u, 1359u}) {
    SCOPED_TRACE(id);
    const ui::DialogTemplate* dialogTemplate = FindDialogTemplate(id);
    ASSERT_NE(dialogTemplate, nullptr);
    ui::Dialog dialog(*dialogTemplate);
    // Every template gets a parent, since the pages among them cannot be created without one. Each
    // dialog goes at the end of its round, before the main one.
    ASSERT_TRUE(dialog.Create(&main));
    const Rect size = ui::DialogUnitsToPixels(0, 0, dialogTemplate->cx, dialogTemplate->cy);
    EXPECT_EQ(dialog.GetClientRect(), size);
    ExpectControlsWhereTheTemplateSays(dialog);
  }
  // An id with no template answers null and not some neighbouring template.
  EXPECT_EQ(FindDialogTemplate(137), nullptr);
}

TEST(DialogFromTemplate, PageIsAChildInsideItsParentsClientArea) {
  ui::Dialog main(kMainTemplate);
  ASSERT_TRUE(main.Create(nullptr));
  ui::Dialog page(kPage1Template);
  ASSERT_TRUE(page.Create(&main));
  EXPECT_FALSE(page.IsWindowVisible());
  // The placeholder's rectangle is in the main dialog's client coordinates, which are also the
  // page's, because the page is a child of the client widget.
  page.MoveWindow(main.GetItemRect(1100));
  EXPECT_EQ(ui::DialogWidgetOf(page)->parentWidget(), ui::ClientWidgetOf(main));
  // QRect takes a width and a height, unlike ui::Rect with its edges: the page reaches from 178 to
  // 772 and from 44 to 400.
  EXPECT_EQ(ui::DialogWidgetOf(page)->geometry(), QRect(178, 44, 594, 356));
  EXPECT_FALSE(ui::Dialog(kPage1Template).Create(nullptr));  // a page needs its parent
}

TEST(DialogFromTemplate, PictureStaticTakesThePicturesSizeAtItsCorner) {
  ui::Dialog dialog(kMainTemplate);
  ASSERT_TRUE(dialog.Create(nullptr));
  const ui::Picture banner = ui::Picture::FromProgramBitmap(142);
  ASSERT_FALSE(banner.IsNull());
  EXPECT_TRUE(dialog.SetItemPicture(1101, banner));
  // The corner stays at 0, 0 while the width and height come from the picture, not from the
  // template.
  EXPECT_EQ(dialog.GetItemRect(1101), (Rect{0, 0, banner.GetSize().cx, banner.GetSize().cy}));
  // An empty picture is accepted as well; only a control of the wrong kind or an unknown one is a
  // reason to refuse.
  EXPECT_TRUE(dialog.SetItemPicture(1101, ui::Picture()));
  EXPECT_FALSE(dialog.SetItemPicture(1104, banner));  // a push button shows no picture
}

}  // namespace
