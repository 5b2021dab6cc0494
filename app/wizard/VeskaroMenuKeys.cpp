// The main dialog's menu bar, its handlers, and the keys of the wizard's buttons.
#include <memory>

#include "app/base/ResourceText.h"
#include "app/help/Help.h"
#include "app/ui/Menu.h"
#include "app/ui/WaitCursor.h"
#include "app/wizard/AboutDlg.h"
#include "app/wizard/VeskaroDlg.h"

namespace {

// Builds the menu bar from a table of resource texts, keeps its marks and enabled items in line
// with the settings, and turns keys into button presses and focus moves. The check marks are
// themselves the state of the view choices: the handlers change them whatever the step but pass
// them to the result page only while it is showing, and Next and Back read them when they bring
// that page up. CreateMenuBar has to succeed before the view handlers run, since they use the menu
// directly.
constexpr int kFirstMenuItem = ID_MENU_EXIT;
// EnableMenuItems walks the ids from 1000 to 1005 one by one, so a new item needs an id that keeps
// this range unbroken; the separator's 16 lies outside it.
constexpr int kLastMenuItem = ID_MENU_REPORT_VIEW;

// The menu in the order its texts are loaded: the three pop-ups, then their items.
enum Popup { FILE_MENU, VIEW_MENU, HELP_MENU };
struct MenuItemText {
  Popup popup;
  int id;  // 0: the pop-up's own title
  unsigned text;
};
// A title row stores the pop-up that its item rows append to, so each title must stand before its
// items; among the items of one pop-up, row order is menu order.
constexpr MenuItemText kMenu[] = {
    {FILE_MENU, 0, 10176},
    {VIEW_MENU, 0, 10181},
    {HELP_MENU, 0, 10177},
    {FILE_MENU, ID_MENU_EXIT, 10178},
    {VIEW_MENU, ID_MENU_FLOATING_PREVIEW, 10182},
    {VIEW_MENU, ID_MENU_ICON_VIEW, 10183},
    {VIEW_MENU, ID_MENU_REPORT_VIEW, 10184},
    {HELP_MENU, ID_MENU_HELP, 10179},
    {HELP_MENU, ID_MENU_ABOUT, 10180},
};

}  // namespace

bool CVeskaroDlg::CreateMenuBar() {
  std::unique_ptr<ui::Menu> bar = ui::Menu::CreateMenuBar();
  ui::Menu* popups[3] = {};
  for (const MenuItemText& item : kMenu) {
    std::string text;
    // The bar stays local until every text has loaded: if one is missing, the half-built bar is
    // freed on return and no menu is set.
    if (!LoadResourceString(item.text, text)) {
      ShowResourceLoadError(item.text);
      return false;
    }
    if (item.id == 0) {
      popups[item.popup] = &bar->AppendPopup(text);
      continue;
    }
    popups[item.popup]->AppendItem(item.id, text);
    if (item.id == ID_MENU_FLOATING_PREVIEW) popups[item.popup]->AppendSeparator(ID_MENU_SEPARATOR);
  }
  bar->CheckMenuRadioItem(ID_MENU_ICON_VIEW, ID_MENU_REPORT_VIEW, ID_MENU_ICON_VIEW);
  // Has to precede the two calls below, which fetch the menu through GetMenu and return at once
  // when there is none.
  SetMenu(std::move(bar));
  ApplyMenuDisplayMode(m_bMenuDisplay);
  SetViewMenuChecks(m_bFloatingPreview, m_bListMode);
  return true;
}

void CVeskaroDlg::EnableMenuItems(bool enable) {
  ui::Menu* menu = GetMenu();
  if (!menu) return;
  for (int id = kFirstMenuItem; id <= kLastMenuItem; ++id) menu->EnableMenuItem(id, enable);
  // The loop has just enabled 1003 to 1005 too; without thumbnails this disables them again. It is
  // skipped when disabling, because with m_bMenuDisplay set it would turn those three back on.
  if (enable) ApplyMenuDisplayMode(m_bMenuDisplay);
}

// Without thumbnails there is no docked preview and no icon view: the separate window and the
// report view are forced.
void CVeskaroDlg::ApplyMenuDisplayMode(bool displayMode) {
  ui::Menu* menu = GetMenu();
  if (!menu) return;
  for (int id = ID_MENU_FLOATING_PREVIEW; id <= ID_MENU_REPORT_VIEW; ++id) menu->EnableMenuItem(id, displayMode);
  if (displayMode) return;
  menu->CheckMenuItem(ID_MENU_FLOATING_PREVIEW, true);
  menu->CheckMenuRadioItem(ID_MENU_ICON_VIEW, ID_MENU_REPORT_VIEW, ID_MENU_REPORT_VIEW);
}

void CVeskaroDlg::SetViewMenuChecks(bool floatingPreview, bool reportView) {
  ui::Menu* menu = GetMenu();
  if (!menu) return;
  menu->CheckMenuItem(ID_MENU_FLOATING_PREVIEW, floatingPreview);
  menu->CheckMenuRadioItem(ID_MENU_ICON_VIEW, ID_MENU_REPORT_VIEW, reportView ? ID_MENU_REPORT_VIEW : ID_MENU_ICON_VIEW);
}

bool CVeskaroDlg::IsPreviewMenuChecked() const { return GetMenu() && GetMenu()->IsChecked(ID_MENU_FLOATING_PREVIEW); }

bool CVeskaroDlg::IsReportViewMenuChecked() const { return GetMenu() && GetMenu()->IsChecked(ID_MENU_REPORT_VIEW); }

void CVeskaroDlg::OnMenuHelp() { OpenHelp(); }

void CVeskaroDlg::OnMenuAbout() {
  CAboutDlg about(*this);
  ui::SetWaitCursor(true);
  about.m_strDirectX.clear();  // there is no DirectX to ask: its line shows the label alone
  about.m_bOperatorMode = m_bOperatorMode ? 1 : 0;
  ui::SetWaitCursor(false);
  const bool results = m_nStep == STEP_RESULTS;
  if (results) m_page5.EnablePreviewWindow(false);
  about.DoModal();
  if (results) m_page5.EnablePreviewWindow(true);
}

void CVeskaroDlg::OnMenuFloatingPreview() {
  const bool floating = !IsPreviewMenuChecked();
  GetMenu()->CheckMenuItem(ID_MENU_FLOATING_PREVIEW, floating);
  // On other steps the new mark is enough: OnNext and OnBack copy it to the page when they show
  // the results.
  if (m_nStep != STEP_RESULTS) return;
  m_page5.m_bFloatingPreview = floating ? 1 : 0;
  m_page5.ClearPreview();
  m_page5.LayoutList();
  m_page5.UpdatePreviewLayout();
}

void CVeskaroDlg::OnMenuIconView() {
  GetMenu()->CheckMenuRadioItem(ID_MENU_ICON_VIEW, ID_MENU_REPORT_VIEW, ID_MENU_ICON_VIEW);
  if (m_nStep == STEP_RESULTS) m_page5.SetViewMode(false);
}

void CVeskaroDlg::OnMenuReportView() {
  GetMenu()->CheckMenuRadioItem(ID_MENU_ICON_VIEW, ID_MENU_REPORT_VIEW, ID_MENU_REPORT_VIEW);
  if (m_nStep == STEP_RESULTS) m_page5.SetViewMode(true);
}

// Tab goes round the buttons and into the page by step, Enter presses the focused button, Escape
// never closes the wizard, and Left and Right step between Cancel and its neighbour.
bool CVeskaroDlg::PreTranslateMessage(const ui::KeyMessage& message) {
  const int focus = GetFocusId();
  switch (message.key) {
    case ui::VK_TAB:
      if (focus == IDC_CANCEL_CLOSE) {
        // At step 3 the ring is Cancel, Back, Next, Cancel; at steps 2, 6 and 7 Cancel leads into
        // the page instead. Step 4 has no case, so the focus stays on Cancel, the one button the
        // running scan leaves enabled.
        switch (m_nStep) {
          case STEP_WELCOME:
          case STEP_RESULTS: SetItemFocus(IDC_NEXT); break;
          case STEP_DRIVE:
            m_page2.m_list.SetFocus();
            m_page2.UpdateData(false);
            break;
          case STEP_CONFIRM: SetItemFocus(IDC_BACK); break;
          case STEP_DESTINATION:
            m_page6.SetItemFocus(CWizardPage6::kBrowseButton);
            m_page6.UpdateData(false);
            break;
          case STEP_FINISH: m_page7.SetItemFocus(CWizardPage7::kOpenFolderCheck); break;
        }
      } else if (focus == IDC_NEXT) {
        if (m_nStep != STEP_SCAN && m_nStep != STEP_FINISH) SetItemFocus(IDC_CANCEL_CLOSE);
      } else if (focus == IDC_BACK) {
        if (m_nStep == STEP_DRIVE || m_nStep == STEP_CONFIRM || m_nStep == STEP_DESTINATION) SetItemFocus(IDC_NEXT);
      }
      // Taken even when no branch matched, so the base class gets no Tab from here and cannot move
      // the focus in its own order.
      return true;
    case ui::VK_ESCAPE: return true;
    case ui::VK_RETURN:
      // Returns only when the step is over: from steps 3 and 6 that includes the whole scan or
      // save.
      if (focus == IDC_NEXT) OnNext();
      else if (focus == IDC_CANCEL_CLOSE) OnCancelOrClose();
      else if (focus == IDC_BACK) OnBack();
      else break;
      return true;
    case ui::VK_LEFT:
      if ((m_nStep == STEP_WELCOME && focus == IDC_NEXT) || (m_nStep == STEP_CONFIRM && focus == IDC_BACK)) {
        SetItemFocus(IDC_CANCEL_CLOSE);
        return true;
      }
      break;
    case ui::VK_RIGHT:
      if (m_nStep == STEP_CONFIRM && focus == IDC_CANCEL_CLOSE) {
        SetItemFocus(IDC_BACK);
        return true;
      }
      break;
  }
  return CBaseDialog::PreTranslateMessage(message);
}
