// Real windows under a display server: the attention dialog with the stand-in library's texts set
// as the start-up sets them, and the main dialog's frame with its banner, step picture, menu and the
// welcome page. The screenshots land in the build's screenshots/ folder for a person to look at.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTest>

#include "app/base/BaseDialog.h"
#include "app/base/ColorControl.h"
#include "app/base/ResourceText.h"
#include "app/templates/DialogTemplates.h"
#include "app/ui/Menu.h"
#include "app/ui/MessageLoop.h"
#include "app/ui/QtAccess.h"
#include "tests/app/support/InMemoryResources.h"
#include "tests/app/support/ModalScript.h"
#include "tests/app/support/Screenshots.h"

namespace {

using ui::Rect;

// The attention dialog as the start-up shows it.
class AttentionDialog : public CBaseDialog {
 public:
  AttentionDialog() : CBaseDialog(IDD_ATTENTION) {}

  // Ties the three edits to their items; SetDialogTexts later sets their colours through these
  // members.
  void DoDataExchange(ui::DataExchange& dx) override {
    ui::DDX_Control(dx, 1311, m_edit1311);
    ui::DDX_Control(dx, 1313, m_edit1313);
    ui::DDX_Control(dx, 1312, m_edit1312);
  }

  bool OnInitDialog() override {
    CBaseDialog::OnInitDialog();
    SetIcon(ui::Picture::FromProgramIcon(140));
    // If a paragraph cannot be loaded, a quit is posted and the banner picture is left out.
    if (!SetDialogTexts()) {
      ui::PostQuitMessage(0);
      return true;
    }
    SetItemPicture(1310, ui::Picture::FromProgramBitmap(142));
    return true;
  }

  // Fills the items from the table, then joins strings 10129 to 10133 into the body of item 1312.
  // The first string that fails to load ends it with false; the table's texts are set by then, but
  // the body and the colours are not.
  bool SetDialogTexts() {
    const ResourceTextEntry table[] = {{1314, 10134}, {1311, 10128}, {1313, 10135}};
    SetDlgItemTextsFromTable(table, this);
    std::string body;
    for (unsigned id = 10129; id <= 10133; ++id) {
      std::string paragraph;
      if (!LoadResourceString(id, paragraph)) return false;
      // The blank line goes in front of a paragraph and only once the body has text, so the body
      // neither starts nor ends with a separator of its own.
      body += (body.empty() ? "" : "\r\n\r\n") + paragraph;
    }
    SetDlgItemText(1312, body);
    // The edits take the colour of the dialog's face, so that they look like plain text on it.
    for (CColorEdit* edit : {&m_edit1311, &m_edit1313, &m_edit1312}) edit->SetBackColor(ui::GetSysColor(ui::COLOR_BTNFACE));
    // Colours are held as blue, green, red from the high byte down, so 0x0000FF is red, while the
    // welcome page's 0xFF0000 is blue.
    m_edit1313.SetTextColor(0x0000FF);
    return true;
  }

  bool OnCommand(int id) override {
    if (id != 1315) return CBaseDialog::OnCommand(id);
    // The box is read before EndDialog, while the dialog is still open.
    m_bDontShow = IsDlgButtonChecked(1314) ? 1 : 0;
    EndDialog(ui::IDOK);
    return true;
  }

  CColorEdit m_edit1311{0x000000, 0xFFFFFF};
  CColorEdit m_edit1313{0x000000, 0xFFFFFF};
  CColorEdit m_edit1312{0x000000, 0xFFFFFF};
  int m_bDontShow = 0;
};

// The welcome page with its texts in bold and the title in blue.
class WelcomePage : public CBaseDialog {
 public:
  explicit WelcomePage(ui::Dialog* parent) : CBaseDialog(IDD_PAGE1, parent) {}
  void DoDataExchange(ui::DataExchange& dx) override { ui::DDX_Control(dx, 1201, m_title); }
  bool OnInitDialog() override {
    CBaseDialog::OnInitDialog();
    const ResourceTextEntry table[] = {{1200, 10128}, {1201, 10136}, {1202, 10137}};
    SetDlgItemTextsFromTable(table, this);
    for (int id : {1200, 1201, 1202}) m_fontCache.SetBoldFont(this, id, m_nFontSize);
    m_title.SetTextColor(0xFF0000);
    return true;
  }
  CColorStatic m_title{0xFFFFFF, ui::GetSysColor(ui::COLOR_BTNFACE)};
};

// The main dialog's frame at step 1.
class MainFrame : public CBaseDialog {
 public:
  MainFrame() : CBaseDialog(IDD_MAIN) {}
  bool OnInitDialog() override {
    CBaseDialog::OnInitDialog();
    SetIcon(ui::Picture::FromProgramIcon(140));
    // Item 1100 only marks a place: it is hidden, and the page is moved onto its rectangle.
    ShowItem(1100, false);
    m_page.Create(this);
    m_page.MoveWindow(GetItemRect(1100));
    m_page.ShowWindow(true);
    const ResourceTextEntry buttons[] = {{1103, 10114}, {1104, 10115}, {1105, 10113}};
    SetDlgItemTextsFromTable(buttons, this);
    EnableItem(1103, false);
    for (int id : {1103, 1104, 1105}) m_fontCache.SetBoldFont(this, id, m_nFontSize);
    SetMenu(MenuFromStrings());
    SetItemPicture(1101, ui::Picture::FromProgramBitmap(142));
    // The step picture comes from the resource library, unlike the banner, which is the program's
    // own bitmap. The library must therefore be set before the dialog opens.
    SetItemPicture(1102, GetResourceApp()->m_hResDll->LoadBitmap(5001));
    SetItemFocus(1104);
    // False says that the focus has been set here, on 1104; the test checks that it stayed there.
    return false;
  }
  static std::unique_ptr<ui::Menu> MenuFromStrings() {
    auto bar = ui::Menu::CreateMenuBar();
    std::string text;
    // Both lambdas load into the same text, so each string has to be handed to the menu before the
    // next one is loaded.
    auto popup = [&](unsigned id) -> ui::Menu& {
      LoadResourceString(id, text);
      return bar->AppendPopup(text);
    };
    // The order of these calls is the order in the bar. The test opens the View menu as action 1,
    // so a menu put in front of it would break that.
    ui::Menu& file = popup(10176);
    ui::Menu& view = popup(10181);
    ui::Menu& help = popup(10177);
    auto item = [&](ui::Menu& menu, int id, unsigned string) {
      LoadResourceString(string, text);
      menu.AppendItem(id, text);
    };
    item(file, 1000, 10178);
    item(view, 1003, 10182);
    view.AppendSeparator(16);
    item(view, 1004, 10183);
    item(view, 1005, 10184);
    item(help, 1001, 10179);
    item(help, 1002, 10180);
    // Items 1004 and 1005 form one radio group with 1004 chosen; 1003 is ticked independently of
    // them.
    bar->CheckMenuRadioItem(1004, 1005, 1004);
    bar->CheckMenuItem(1003, true);
    return bar;
  }
  // Here the page only learns its parent; its window is made by Create in OnInitDialog, once the
  // frame exists.
  WelcomePage m_page{this};
};

class Screens : public testing::Test {
 protected:
  // Declared before app, which is given a pointer to it, so the library is built first and
  // destroyed last.
  InMemoryResources library = InMemoryResources::StandIn();
  TestApp app{&library};
  ModalWatchdog watchdog{60};
};

// A failed ASSERT returns from this helper only, so the calling step carries on after the failure
// is recorded.
void WaitUntilShown(const ui::Dialog& dialog) { ASSERT_TRUE(QTest::qWaitForWindowExposed(ui::DialogWidgetOf(dialog)->window())); }

TEST_F(Screens, AttentionDialog) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb");
  AttentionDialog dialog;
  std::string shot;
  // The steps are handed over before DoModal, which blocks until the dialog ends. They run in
  // order while it is open, so the screenshot is taken before the second step closes the dialog.
  WhileModal({[&] {
                WaitUntilShown(dialog);
                shot = SaveScreenshot(dialog, "attention");
                EXPECT_EQ(dialog.GetItemRect(1310), (Rect{0, 0, 784, 36}));
                EXPECT_EQ(dialog.GetItemRect(1312), ui::DialogUnitsToPixels(15, 69, 249, 126));
              },
              [&] {
                // The box has to be ticked first, since the click on 1315 reads it and ends the
                // dialog.
                QTest::mouseClick(ui::ItemWidgetOf(dialog, 1314), Qt::LeftButton);
                QTest::mouseClick(ui::ItemWidgetOf(dialog, 1315), Qt::LeftButton);
              }});
  EXPECT_EQ(dialog.DoModal(), ui::IDOK);
  EXPECT_EQ(dialog.m_bDontShow, 1);
  EXPECT_FALSE(shot.empty());
  EXPECT_FALSE(watchdog.Fired());
}

TEST_F(Screens, MainDialogAtTheFirstStep) {
  MainFrame dialog;
  std::string shot;
  WhileModal({[&] {
                WaitUntilShown(dialog);
                shot = SaveScreenshot(dialog, "main-step1");
                EXPECT_EQ(dialog.GetFocusId(), 1104);
                EXPECT_EQ(dialog.GetItemRect(1101), (Rect{0, 0, 784, 36}));
                EXPECT_EQ(dialog.GetItemRect(1102), (Rect{0, 36, 176, 480}));
                EXPECT_LE(dialog.GetItemRect(1102).right, dialog.GetItemRect(1100).left);  // strip beside the page
                EXPECT_EQ(dialog.GetDlgItemText(1104), "Next >");
                // The View menu open, as the whole screen shows it.
                QMenuBar* bar = ui::DialogWidgetOf(dialog)->findChild<QMenuBar*>();
                bar->setActiveAction(bar->actions().at(1));
              },
              [&] {
                // Gives the menu time to appear on the screen before the capture.
                QTest::qWait(300);
                const QString path = QString::fromStdString(ScreenshotPath("main-menu"));
                // The open menu is a window of its own, so ImageMagick's import captures the root
                // window, which shows the menu and the dialog together.
                EXPECT_EQ(QProcess::execute("import", {"-window", "root", path}), 0);
                QApplication::activePopupWidget()->close();
                dialog.EndDialog(ui::IDCANCEL);
              }});
  EXPECT_EQ(dialog.DoModal(), ui::IDCANCEL);
  EXPECT_FALSE(shot.empty());
  EXPECT_FALSE(watchdog.Fired());
}

}  // namespace
