// The welcome page: its texts in bold, the title in blue.
#include <gtest/gtest.h>

#include "app/pages/WizardPage1.h"
#include "tests/app/pages/PageFixture.h"

namespace {

using WelcomePage = PageFixture<CWizardPage1>;

// Checks the three texts in one loop, since they share weight and size; only the title's colour is
// checked apart.
TEST_F(WelcomePage, ItsTextsInBoldWithTheTitleInBlue) {
  const std::pair<int, const char*> texts[] = {
      {1200, "Halvomend gets back the photos and movies that were deleted from your camera's memory card, "
             "or lost when the card was damaged or formatted."},
      {1201, "Welcome to the rescue wizard"},
      {1202, "Put the memory card into your card reader, then click Next."}};
  for (const auto& [id, text] : texts) {
    EXPECT_EQ(m_page.GetDlgItemText(id), text) << id;
    const QFont font = ui::ItemWidgetOf(m_page, id)->font();
    EXPECT_EQ(font.weight(), QFont::Bold) << id;
    EXPECT_EQ(font.pixelSize(), ui::MulDiv(m_page.m_nFontSize, m_page.GetLogPixelsY(), 72)) << id;
  }
  // The page keeps the colour with blue in the high byte, so 0xFF0000 is blue here, not red. The
  // palette check below confirms that the conversion to Qt's red, green, blue order keeps it blue.
  EXPECT_EQ(m_page.m_title.m_crText, 0xFF0000u);
  const QColor title = ui::ItemWidgetOf(m_page, 1201)->palette().color(QPalette::WindowText);
  EXPECT_EQ(title, QColor(0, 0, 255));
}

}  // namespace
