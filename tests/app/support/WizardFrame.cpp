/*
 * Builds the main dialog around the pages a test hands in. OnInitDialog creates the pages hidden
 * over the placeholder's rectangle, then fills in buttons, menu and pictures; ShowPage later
 * switches between the pages. The resource application must already hold its library, because the
 * step pictures are loaded through m_hResDll.
 */
#include "tests/app/support/WizardFrame.h"

#include <string>

#include "app/base/ResourceApp.h"
#include "app/base/ResourceText.h"
#include "app/templates/DialogTemplates.h"
#include "app/ui/Menu.h"

namespace {

enum : int { IDC_PLACEHOLDER = 1100, IDC_SIDE_PICTURE = 1101, IDC_STEP_PICTURE = 1102, IDC_BACK = 1103, IDC_NEXT = 1104 };

constexpr unsigned kFirstStepPicture = 5000;

std::unique_ptr<ui::Menu> MenuFromStrings() {
  auto bar = ui::Menu::CreateMenuBar();
  // Both lambdas share this buffer: each load overwrites it just before its text is handed to the
  // menu.
  std::string text;
  auto popup = [&](unsigned id) -> ui::Menu& {
    LoadResourceString(id, text);
    return bar->AppendPopup(text);
  };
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
  // The range 1004 to 1005 forms one radio group, in which 1004 starts as the chosen item.
  bar->CheckMenuRadioItem(1004, 1005, 1004);
  bar->CheckMenuItem(1003, true);
  return bar;
}

}  // namespace

WizardFrame::WizardFrame(std::initializer_list<ui::Dialog*> pages) : CBaseDialog(IDD_MAIN), m_pages(pages) {}

bool WizardFrame::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  SetIcon(ui::Picture::FromProgramIcon(140));
  ShowItem(IDC_PLACEHOLDER, false);
  for (ui::Dialog* page : m_pages) {
    page->Create(this);
    page->MoveWindow(GetItemRect(IDC_PLACEHOLDER));
    page->ShowWindow(false);
  }
  const ResourceTextEntry buttons[] = {{IDC_BACK, 10114}, {IDC_NEXT, 10115}, {1105, 10113}};
  SetDlgItemTextsFromTable(buttons, this);
  EnableItem(IDC_BACK, false);
  for (const ResourceTextEntry& button : buttons) m_fontCache.SetBoldFont(this, button.control, m_nFontSize);
  SetMenu(MenuFromStrings());
  SetItemPicture(IDC_SIDE_PICTURE, ui::Picture::FromProgramBitmap(142));
  SetItemPicture(IDC_STEP_PICTURE, GetResourceApp()->m_hResDll->LoadBitmap(kFirstStepPicture + 1));
  SetItemFocus(IDC_NEXT);
  // By the Windows dialog convention, false says that the handler has set the focus itself.
  return false;
}

bool WizardFrame::OnCommand(int id) {
  // The base class is not called, so no command, Cancel included, gets its default handling.
  m_commands.push_back(id);
  return true;
}

void WizardFrame::ShowPage(ui::Dialog& page, int step) {
  // Pages are compared by address, so a page that was not given to the constructor leaves them all
  // hidden. Step 3 loads picture 5003.
  for (ui::Dialog* other : m_pages) other->ShowWindow(other == &page);
  SetItemPicture(IDC_STEP_PICTURE, GetResourceApp()->m_hResDll->LoadBitmap(kFirstStepPicture + unsigned(step)));
}
