#pragma once
// Dialogs built from templates (DialogTemplate.h): a modal dialog run with DoModal, or a modeless
// one made with Create, among them the wizard's pages, child dialogs placed into a rectangle of
// their parent. Controls are found by id; Tab visits them in template order. Positions and sizes
// are pixels in the client area (below the menu bar, when there is one).
//
// A dialog reacts through the virtual handlers below, in place of a message map; every call into a
// handler is guarded, so that an exception never crosses the toolkit's event dispatch (Application.h).
// Keys: each key-down message is offered first to PreTranslateMessage of the dialog that holds the
// keyboard focus, then of its parent dialogs outward, until one consumes it. The base
// PreTranslateMessage is the dialog manager: Tab and Shift+Tab move the focus (and are consumed),
// Enter presses the focused push button or else asks for the default command (the DefPushButton of
// the template, else IDOK), Escape asks for IDCANCEL; every other key goes on to its control. F1 not
// consumed by any of them is a help request (OnHelpInfo). So a plain dialog closes on Escape;
// a dialog that must not overrides PreTranslateMessage and consumes the key. A child dialog is a
// part of its parent to the dialog manager: its Enter and Escape ask the outermost dialog for the
// default command and IDCANCEL, so a page that does not consume Escape closes the wizard.
#include <memory>
#include <string>

#include "app/ui/DialogTemplate.h"
#include "app/ui/Types.h"

namespace ui {

class Font;
class Menu;
class Picture;
class Dialog;

namespace detail {
class DialogWidget;
struct WindowHandle;
DialogWidget* WidgetOf(const Dialog& dialog);
}  // namespace detail

// The transfer between a dialog's members and its controls (DoDataExchange).
struct DataExchange {
  Dialog& dialog;
  bool saveAndValidate;  // true: controls into members; false: members into controls
};

// A control object bound to the control of an id, the way a dialog's members reach a list view, a
// progress bar or a colour static. It is bound in DoDataExchange (DDX_Control).
class Control {
 public:
  virtual ~Control() = default;
  void Attach(Dialog& dialog, int id);
  bool HasWindow() const;
  int GetDlgCtrlID() const { return m_id; }
  Dialog* GetParent() const { return m_dialog; }

 protected:
  virtual void OnAttach() {}  // the control has just been bound to its window
  Dialog* m_dialog = nullptr;
  int m_id = 0;
};

void DDX_Text(DataExchange& dx, int id, std::string& value);
void DDX_Check(DataExchange& dx, int id, int& value);
void DDX_Control(DataExchange& dx, int id, Control& control);

// What a control tells its dialog besides commands (OnNotify).
enum class NotifyCode {
  ItemChanged,  // a list row's check mark or selection changed
  DoubleClick,  // on a list row
  RightClick,   // on a list (item -1 when on no row); point in the list's client coordinates
};

struct Notification {
  NotifyCode code;
  int item = -1;  // the row
  Point point;
};

class Dialog {
 public:
  // parent: the owner of a modal dialog or a pop-up, the parent of a child dialog; may be null.
  explicit Dialog(const DialogTemplate& dialogTemplate, Dialog* parent = nullptr);
  virtual ~Dialog();
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  // Creates the window, initialises it (OnInitDialog), shows it and runs until EndDialog, then
  // destroys it (DestroyWindow). Answers EndDialog's result, or -1 when the quit ended the run.
  int DoModal();
  // Creates the window without running it: a child of parent's client area for a WS_CHILD template
  // (hidden until shown), a window of its own otherwise. parent replaces the constructor's.
  bool Create(Dialog* parent);
  // Ends a modal run with result; hides a modeless dialog.
  void EndDialog(int result);
  virtual void DestroyWindow();
  bool HasWindow() const;
  Dialog* GetParent() const { return m_parent; }
  const DialogTemplate& GetTemplate() const { return m_template; }

  // Members into controls (false) or controls into members (true), through DoDataExchange.
  void UpdateData(bool saveAndValidate);

  // The controls, by id. The operations do nothing (or answer false, "", 0) for an id the dialog
  // does not have.
  bool HasItem(int id) const;
  bool SetDlgItemText(int id, const std::string& text);  // "\r\n" breaks lines
  std::string GetDlgItemText(int id) const;
  void CheckDlgButton(int id, int state);  // BST_CHECKED or BST_UNCHECKED
  int IsDlgButtonChecked(int id) const;
  void ShowItem(int id, bool show);
  bool IsItemVisible(int id) const;  // shown itself, whether or not the dialog is
  void EnableItem(int id, bool enable);
  bool IsItemEnabled(int id) const;
  void SetItemFocus(int id);
  // The id of the control of this dialog that has the keyboard focus, 0 when none of them has it.
  int GetFocusId() const;
  Rect GetItemRect(int id) const;  // client coordinates
  void MoveItem(int id, const Rect& rect);
  bool SetItemFont(int id, const Font& font);
  bool SetItemColors(int id, COLORREF text, COLORREF background);
  // A picture static shows the picture at its own size from the control's top-left corner, and the
  // control takes that size; no picture empties it. Other controls: false.
  bool SetItemPicture(int id, const Picture& picture);

  // The window.
  void SetWindowText(const std::string& caption);
  void SetIcon(const Picture& icon);
  void ShowWindow(bool show);
  bool IsWindowVisible() const;
  void EnableWindow(bool enable);
  bool IsWindowEnabled() const;
  void SetFocus();
  Rect GetWindowRect() const;  // screen coordinates, the frame included
  Rect GetClientRect() const;  // origin 0,0
  // A child dialog: the rectangle in its parent's client coordinates; a window of its own: screen
  // coordinates of its frame.
  void MoveWindow(const Rect& rect);
  Point ClientToScreen(Point point) const;
  Point ScreenToClient(Point point) const;
  int GetLogPixelsY() const;  // the vertical resolution, in pixels per logical inch; 0 without a window
  void RedrawWindow();

  // The menu bar, set on a dialog of its own; the dialog owns it. The window grows by its height so
  // that the client area keeps its size.
  void SetMenu(std::unique_ptr<Menu> menu);
  Menu* GetMenu() const;

  // A repeating timer: OnTimer(id) every milliseconds until KillTimer; setting it again restarts it.
  void SetTimer(int id, int milliseconds);
  void KillTimer(int id);

  // The handlers. The base OnInitDialog binds the members (UpdateData(false)) and answers true: the
  // focus goes to the first control that takes it; false when the handler set the focus itself.
  virtual bool OnInitDialog();
  virtual void DoDataExchange(DataExchange& dx);
  // A click on a push button or check box, a menu item chosen, or IDOK and IDCANCEL from the keys
  // and the close box. The base maps IDOK to OnOK and IDCANCEL to OnCancel. Answers whether handled.
  virtual bool OnCommand(int id);
  virtual void OnOK();      // EndDialog(IDOK)
  virtual void OnCancel();  // EndDialog(IDCANCEL)
  // The key hook (see the top). Answers true to consume the key.
  virtual bool PreTranslateMessage(const KeyMessage& message);
  virtual void OnTimer(int id);
  // The close box. The base asks for IDCANCEL unless the dialog has a disabled control of that id.
  virtual void OnClose();
  virtual void OnMove();  // a dialog of its own has moved
  // F1. The base passes the request on to the parent dialog; answers whether it was handled.
  virtual bool OnHelpInfo();
  virtual void OnShowWindow(bool show);  // ShowWindow on this dialog itself
  virtual long OnNotify(int id, const Notification& notification);

 private:
  friend detail::DialogWidget* detail::WidgetOf(const Dialog& dialog);
  bool CreateWindow(Dialog* parent);
  void FocusFirstControl();

  const DialogTemplate& m_template;
  Dialog* m_parent;
  std::unique_ptr<detail::WindowHandle> m_window;
  std::unique_ptr<Menu> m_menu;
  bool m_bEnded = false;
  int m_nResult = 0;
};

}  // namespace ui
