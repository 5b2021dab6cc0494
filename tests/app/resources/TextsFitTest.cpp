// Every text of the stand-in library fits the control it is shown in, in the font the dialog gives
// that control (the bold dialog font at the size of string 10231, one point more or less, or the
// template's font), and so do the longest texts the pages compose.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <variant>

#include "app/base/BaseDialog.h"
#include "app/templates/DialogTemplates.h"
#include "app/ui/QtAccess.h"
#include "tests/app/support/InMemoryResources.h"

namespace {

// Template leaves the control with the font it has once the dialog is created; Bold makes the test
// set the font through the dialog's m_fontCache before measuring.
enum class Face { Template, Bold };

struct Placement {
  unsigned dialog;
  int control;
  // The type of the literal picks the alternative, so ids in the table carry the suffix u: 10128u
  // is looked up in the library, while "E" is shown as it stands.
  std::variant<unsigned, const char*> text;  // a string id, or a text the page composes
  Face face;
  // Added to the dialog's m_nFontSize, and read only for Face::Bold.
  int pointsDelta = 0;
};

// A control has one row for each text to be tried in it, as 1104 of IDD_MAIN does for three
// strings.
const Placement kPlacements[] = {
    {IDD_ATTENTION, 1311, 10128u, Face::Template},
    {IDD_ATTENTION, 1313, 10135u, Face::Template},
    {IDD_ATTENTION, 1314, 10134u, Face::Template},
    {IDD_ABOUTBOX, 1323, 10102u, Face::Template},
    {IDD_ABOUTBOX, 1325, 10118u, Face::Template},
    {IDD_MAIN, 1103, 10114u, Face::Bold},
    {IDD_MAIN, 1104, 10115u, Face::Bold},
    {IDD_MAIN, 1104, 10116u, Face::Bold},
    {IDD_MAIN, 1104, 10112u, Face::Bold},
    {IDD_MAIN, 1105, 10113u, Face::Bold},
    {IDD_MAIN, 1105, 10120u, Face::Bold},
    {IDD_PAGE1, 1200, 10128u, Face::Bold},
    {IDD_PAGE1, 1201, 10136u, Face::Bold},
    {IDD_PAGE1, 1202, 10137u, Face::Bold},
    {IDD_PAGE2, 1210, 10138u, Face::Bold},
    {IDD_PAGE2, 1211, 10139u, Face::Bold},
    {IDD_PAGE2, 1212, 10201u, Face::Bold},
    {IDD_PAGE2, 1214, 10119u, Face::Bold},
    {IDD_PAGE3, 1220, 10142u, Face::Bold},
    {IDD_PAGE3, 1221, 10145u, Face::Bold},
    {IDD_PAGE3, 1222, 10144u, Face::Bold},
    {IDD_PAGE3, 1223, 10146u, Face::Bold},
    {IDD_PAGE3, 1227, "E", Face::Bold},
    {IDD_PAGE3, 1228, "1024.000 MB", Face::Bold},
    {IDD_PAGE3, 1229, "124 min 10 s", Face::Bold},
    {IDD_PAGE3, 1230, 10143u, Face::Bold},
    {IDD_PAGE3, 1231, 10233u, Face::Bold},
    {IDD_PAGE3, 1364, 10234u, Face::Bold},
    {IDD_PAGE3, 1367, 10239u, Face::Bold},
    {IDD_PAGE4, 1240, 10149u, Face::Bold, +1},
    {IDD_PAGE4, 1244, 10217u, Face::Bold},
    {IDD_PAGE4, 1241, "Files found : 100000", Face::Bold, -1},
    {IDD_PAGE4, 1242, "Elapsed time : 125 min 59 s", Face::Bold, -1},
    {IDD_PAGE5, 1250, 10157u, Face::Bold},
    {IDD_PAGE5, 1260, 10153u, Face::Bold, -1},
    {IDD_PAGE5, 1261, 10154u, Face::Bold, -1},
    {IDD_PAGE5, 1252, "Total size :1023.999 GB", Face::Bold, -1},
    {IDD_PAGE5, 1251, "Files ticked : 100000", Face::Bold, -1},
    {IDD_PAGE5, 1262, 10121u, Face::Bold},
    {IDD_PAGE5, 1262, 10122u, Face::Bold},
    {IDD_PAGE6, 1270, 10161u, Face::Bold},
    {IDD_PAGE6, 1271, 10162u, Face::Bold},
    {IDD_PAGE6, 1277, 10117u, Face::Bold},
    {IDD_PAGE6, 1272, 10164u, Face::Bold},
    {IDD_PAGE6, 1274, 10217u, Face::Bold},
    {IDD_PAGE6, 1273, "Files saved : 10000 / 10000", Face::Bold},
    {IDD_PAGE7, 1280, 10165u, Face::Bold, +1},
    {IDD_PAGE7, 1280, 10166u, Face::Bold, +1},
    {IDD_PAGE7, 1280, 10168u, Face::Bold, +1},
    {IDD_PAGE7, 1280, 10169u, Face::Bold, +1},
    {IDD_PAGE7, 1281, 10167u, Face::Bold},
    {IDD_PAGE7, 1282, 10235u, Face::Bold},
    {IDD_PAGE7, 1366, 10236u, Face::Bold},
};

// Whether the text shows whole in the control: word-wrapped texts within the control's height,
// one-line texts within its width.
::testing::AssertionResult Fits(QWidget* widget) {
  const QSize room = widget->size();
  const QFontMetrics metrics(widget->font());
  // A default QSize is -1 by -1, which fits any room, so a control is measured only if a branch
  // below knows its class. A new kind of control in the table needs its own branch.
  QSize needed;
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    // A wrapped label takes whatever width it has, so only the height at that width counts and the
    // needed width is 0. A label on one line needs the full advance of its text.
    needed = label->wordWrap() ? QSize(0, label->heightForWidth(room.width()))
                               : QSize(metrics.horizontalAdvance(label->text()), metrics.height());
  } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
    // The size hint is used for the width because it also covers the check mark and the gap before
    // the text.
    needed = QSize(box->sizeHint().width(), metrics.height());
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
    needed = QSize(metrics.horizontalAdvance(button->text()) + 2 * margin, metrics.height());
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    // Only the title is measured, with 16 pixels to spare for the frame beside it; the height of 0
    // leaves the box's contents out.
    needed = QSize(metrics.horizontalAdvance(group->title()) + 16, 0);
  }
  if (needed.width() <= room.width() && needed.height() <= room.height()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "needs " << needed.width() << " x " << needed.height() << ", has "
                                       << room.width() << " x " << room.height();
}

// The order of the members matters: app is given the library's address, so library is built before
// it and destroyed after it, and main exists only while both do.
class TextsFit : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(main.Create(nullptr)); }
  InMemoryResources library = InMemoryResources::StandIn();
  TestApp app{&library};
  CBaseDialog main{IDD_MAIN};
};

TEST_F(TextsFit, InTheirControlsAndFonts) {
  // Each row gets a dialog of its own, so no text or font set for an earlier row can affect the
  // measurement. A failed ASSERT ends the whole loop, while a text that doesn't fit is reported
  // and the remaining rows still run.
  for (const Placement& placement : kPlacements) {
    CBaseDialog dialog(placement.dialog, &main);
    ASSERT_TRUE(dialog.Create(&main));
    const std::string text = std::holds_alternative<const char*>(placement.text)
                                 ? std::get<const char*>(placement.text)
                                 : *library.LoadString(std::get<unsigned>(placement.text));
    SCOPED_TRACE(testing::Message() << placement.dialog << " " << placement.control << ": " << text);
    ASSERT_TRUE(dialog.SetDlgItemText(placement.control, text));
    if (placement.face == Face::Bold) {
      // With a delta of -1 and an m_nFontSize of 10 the control would get 9 points. This has to
      // come before Fits, which measures with the font the widget has at that moment.
      ASSERT_TRUE(dialog.m_fontCache.SetBoldFont(&dialog, placement.control, dialog.m_nFontSize + placement.pointsDelta));
    }
    EXPECT_TRUE(Fits(ui::ItemWidgetOf(dialog, placement.control)));
  }
}

// Control 1312 is tested apart from the table because its text is joined from five strings rather
// than loaded by one id.
TEST_F(TextsFit, AttentionBodyOfFiveParagraphsFitsItsStatic) {
  CBaseDialog dialog(IDD_ATTENTION);
  ASSERT_TRUE(dialog.Create(nullptr));
  std::string body;
  // The separator goes before a paragraph only once body holds text, so five paragraphs get four
  // blank lines between them and none at either end. Those blank lines count towards the height
  // that must fit.
  for (unsigned id = 10129; id <= 10133; ++id) body += (body.empty() ? "" : "\r\n\r\n") + *library.LoadString(id);
  dialog.SetDlgItemText(1312, body);
  EXPECT_TRUE(Fits(ui::ItemWidgetOf(dialog, 1312)));
}

}  // namespace
