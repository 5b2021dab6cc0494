// The dialog base: its font face and size from the resource library, the font cache with one font
// per height and weight, and the colour controls.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QWidget>

#include "app/base/BaseDialog.h"
#include "app/base/ColorControl.h"
#include "app/templates/DialogTemplates.h"
#include "app/ui/QtAccess.h"
#include "tests/app/support/InMemoryResources.h"

namespace {

QFont FontOf(const ui::Dialog& dialog, int id) { return ui::ItemWidgetOf(dialog, id)->font(); }

// The size string has leading blanks and a trailing word, and 11 must still come out of it. String
// 10231 is the size, 10230 the face. Both were found, so the font cache takes over the library's
// face as well.
TEST(BaseDialog, FontFaceAndSizeComeFromTheLibrary) {
  InMemoryResources library = InMemoryResources::StandIn().With(10231, "  11 points");
  TestApp app(&library);
  CBaseDialog dialog(IDD_PAGE1);
  ui::Dialog main(kMainTemplate);
  ASSERT_TRUE(main.Create(nullptr));
  ASSERT_TRUE(dialog.Create(&main));
  EXPECT_EQ(dialog.m_strFontFace, "DejaVu Sans");
  EXPECT_EQ(dialog.m_nFontSize, 11);
  EXPECT_EQ(dialog.m_fontCache.m_strFaceName, "DejaVu Sans");
  ASSERT_TRUE(dialog.m_fontCache.SetBoldFont(&dialog, 1200, dialog.m_nFontSize));
  // Points become pixels by the 72 points of an inch, so the expected value follows the screen's
  // resolution instead of being fixed.
  EXPECT_EQ(FontOf(dialog, 1200).pixelSize(), ui::MulDiv(11, dialog.GetLogPixelsY(), 72));
  EXPECT_EQ(FontOf(dialog, 1200).weight(), QFont::Bold);
  EXPECT_EQ(QFontInfo(FontOf(dialog, 1200)).family(), "DejaVu Sans");
}

// The cache keeps the requested face name, while QFontInfo tells the family really used, so the
// two checks differ: the Japanese face is drawn with IPAPGothic. At 96 pixels per inch, 12 points
// are 12 * 96 / 72 = 16 pixels.
TEST(BaseDialog, WithoutFaceAndSizeTheDialogsUseTheGothicFaceAtTwelvePoints) {
  InMemoryResources library = InMemoryResources::StandIn().Without({10230, 10231});
  TestApp app(&library);
  CBaseDialog dialog(IDD_ATTENTION);
  ASSERT_TRUE(dialog.Create(nullptr));
  EXPECT_FALSE(dialog.LoadDialogFont());
  EXPECT_EQ(dialog.m_nFontSize, 12);
  EXPECT_EQ(dialog.m_fontCache.m_strFaceName, "ＭＳ Ｐゴシック");
  ASSERT_TRUE(dialog.m_fontCache.SetBoldFont(&dialog, 1311, dialog.m_nFontSize));
  ASSERT_TRUE(dialog.m_fontCache.SetNormalFont(&dialog, 1312, dialog.m_nFontSize));
  EXPECT_EQ(QFontInfo(FontOf(dialog, 1311)).family(), "IPAPGothic");
  EXPECT_EQ(FontOf(dialog, 1311).pixelSize(), ui::MulDiv(12, dialog.GetLogPixelsY(), 72));
  EXPECT_EQ(QFontInfo(FontOf(dialog, 1312)).family(), "IPAPGothic");
  EXPECT_EQ(FontOf(dialog, 1312).weight(), QFont::Normal);
}

// The face and the size are judged separately for the dialog's own fields, but the cache is
// expected to take the library's face just when the size is there too.
TEST(BaseDialog, MissingSizeKeepsTheFaceOfTheLibraryButNotInTheCache) {
  InMemoryResources library = InMemoryResources::StandIn().Without({10231});
  TestApp app(&library);
  CBaseDialog dialog(IDD_ATTENTION);
  ASSERT_TRUE(dialog.Create(nullptr));
  EXPECT_EQ(dialog.m_strFontFace, "DejaVu Sans");
  EXPECT_EQ(dialog.m_nFontSize, 12);
  EXPECT_EQ(dialog.m_fontCache.m_strFaceName, "ＭＳ Ｐゴシック");
}

// The font count shows when a font is made and when one is reused. Height and weight decide that,
// so the order of the calls matters: each count builds on the ones before.
TEST(BaseDialog, FontCacheMakesOneFontPerHeightAndWeight) {
  InMemoryResources library = InMemoryResources::StandIn();
  TestApp app(&library);
  CBaseDialog dialog(IDD_ATTENTION);
  EXPECT_FALSE(dialog.m_fontCache.SetBoldFont(&dialog, 1311, 9));  // no window yet
  EXPECT_EQ(dialog.m_fontCache.GetFontCount(), 0u);
  ASSERT_TRUE(dialog.Create(nullptr));

  EXPECT_TRUE(dialog.m_fontCache.SetBoldFont(&dialog, 1311, 9));
  // Another control with the same height and weight shares the first font, so the count stays at
  // 1. Normal 9 and bold 10 then bring it to 3.
  EXPECT_TRUE(dialog.m_fontCache.SetBoldFont(&dialog, 1313, 9));
  EXPECT_EQ(dialog.m_fontCache.GetFontCount(), 1u);
  EXPECT_TRUE(dialog.m_fontCache.SetNormalFont(&dialog, 1312, 9));
  EXPECT_TRUE(dialog.m_fontCache.SetBoldFont(&dialog, 1314, 10));
  EXPECT_EQ(dialog.m_fontCache.GetFontCount(), 3u);

  dialog.m_fontCache.m_strFaceName = "ＭＳ ゴシック";  // the face is not compared
  // Bold 9 exists already, so control 1315 gets the font made under the earlier face.
  EXPECT_TRUE(dialog.m_fontCache.SetBoldFont(&dialog, 1315, 9));
  EXPECT_EQ(dialog.m_fontCache.GetFontCount(), 3u);
  EXPECT_EQ(QFontInfo(FontOf(dialog, 1315)).family(), "DejaVu Sans");
  // Normal 7 is a new pair, so this fourth font is made with the face set above.
  EXPECT_TRUE(dialog.m_fontCache.SetNormalFont(&dialog, 1315, 7));
  EXPECT_EQ(QFontInfo(FontOf(dialog, 1315)).family(), "IPAGothic");
  EXPECT_TRUE(FontOf(dialog, 1315).fixedPitch());

  // The font is made before the control is looked up: the call fails, yet bold 20 remains in the
  // cache as the fifth font.
  EXPECT_FALSE(dialog.m_fontCache.SetBoldFont(&dialog, 4242, 20));  // no such control
  EXPECT_EQ(dialog.m_fontCache.GetFontCount(), 5u);
}

// The full-width letters are part of the Japanese names. An installed family maps to itself, and
// an unknown name falls back to DejaVu Sans.
TEST(BaseDialog, FacesOfThePartsAreMappedToInstalledFonts) {
  EXPECT_EQ(ui::InstalledFontFamily("MS Shell Dlg"), "DejaVu Sans");
  EXPECT_EQ(ui::InstalledFontFamily("ＭＳ Ｐゴシック"), "IPAPGothic");
  EXPECT_EQ(ui::InstalledFontFamily("ＭＳ ゴシック"), "IPAGothic");
  EXPECT_EQ(ui::InstalledFontFamily("IPAGothic"), "IPAGothic");
  EXPECT_EQ(ui::InstalledFontFamily("No Such Face"), "DejaVu Sans");
}

// No font cache call is made here, so the font checked is the one that Create alone gave the
// control.
TEST(BaseDialog, TemplateFontIsTheControlsFont) {
  InMemoryResources library = InMemoryResources::StandIn();
  TestApp app(&library);
  CBaseDialog dialog(IDD_MAIN);
  ASSERT_TRUE(dialog.Create(nullptr));
  EXPECT_EQ(QFontInfo(FontOf(dialog, 1104)).family(), "DejaVu Sans");
  EXPECT_EQ(FontOf(dialog, 1104).pixelSize(), ui::MulDiv(11, dialog.GetLogPixelsY(), 72));
}

// A dialog with one colour control, bound to item 1313 by the data exchange. The control is built
// with black text on a white background before its window exists, which lets the test see whether
// binding applies those colours.
class ColorDialog : public CBaseDialog {
 public:
  ColorDialog() : CBaseDialog(IDD_ATTENTION) {}
  void DoDataExchange(ui::DataExchange& dx) override { ui::DDX_Control(dx, 1313, warning); }
  CColorStatic warning{0x000000, 0xFFFFFF};
};

TEST(BaseDialog, ColorControlShowsItsColoursFromBindingOnAndEveryChange) {
  InMemoryResources library = InMemoryResources::StandIn();
  TestApp app(&library);
  ColorDialog dialog;
  ASSERT_TRUE(dialog.Create(nullptr));
  QWidget* warning = ui::ItemWidgetOf(dialog, 1313);
  // Nothing has set a colour since Create, so these values can come just from the constructor's
  // arguments.
  EXPECT_EQ(warning->palette().color(QPalette::Window), QColor(Qt::white));
  EXPECT_EQ(warning->palette().color(QPalette::WindowText), QColor(Qt::black));
  dialog.warning.SetBackColor(ui::GetSysColor(ui::COLOR_BTNFACE));
  // Colour numbers hold red in the lowest byte, as a Windows COLORREF does, so 0x0000FF is red and
  // not blue.
  dialog.warning.SetTextColor(0x0000FF);
  EXPECT_EQ(warning->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  // Checked after the text colour was changed too, so that change must leave the background alone.
  EXPECT_EQ(ui::ToColorRef(warning->palette().color(QPalette::Window)), ui::GetSysColor(ui::COLOR_BTNFACE));
}

}  // namespace
