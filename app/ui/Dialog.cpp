/*
 * Carries out the dialog operations on a DialogWidget, which a Dialog reaches through a handle
 * that may be empty. CreateWindow makes the widget for both DoModal and Create, OnInitDialog then
 * fills the controls, and EndDialog or DestroyWindow ends the run. Item operations look the
 * control up by id through ItemWidgetOf and quietly do nothing when it is null. Handlers may end
 * or destroy the dialog while they run, so the window has to be checked again after each dispatch.
 * Data moves between members and controls in UpdateData, in the direction the DataExchange flag
 * gives.
 */
#include "app/ui/Dialog.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>

#include "app/ui/ControlWidgets.h"
#include "app/ui/DialogWidget.h"
#include "app/ui/Menu.h"
#include "app/ui/MessageLoop.h"
#include "app/ui/ModalLoop.h"
#include "app/ui/QtAccess.h"

namespace ui {

namespace detail {

// A QPointer becomes null by itself when its widget is deleted, so HasWindow also turns false if
// Qt deletes the widget along with a parent.
struct WindowHandle {
  QPointer<DialogWidget> widget;
};

// The Dialog class befriends this function alone, so the free accessors at the end reach the
// private handle through it.
DialogWidget* WidgetOf(const Dialog& dialog) { return dialog.m_window->widget.data(); }

}  // namespace detail

namespace {

QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
// The right and bottom edges are exclusive here, whereas QRect::right() is the last pixel inside:
// a QRect at 10 with width 20 has right() 29 and becomes 10 to 30.
Rect FromQRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

// A window of its own opens centred over its owner, or over the screen without one.
void Centre(QWidget* window) {
  const QWidget* owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
  QRect area = owner ? owner->frameGeometry() : QRect();
  if (area.isEmpty() && window->screen()) area = window->screen()->availableGeometry();
  if (area.isEmpty()) return;
  const QRect frame = window->frameGeometry();
  // Half the frame is taken off the centre point: over an owner of 800 by 600 at 0,0, whose QRect
  // centre is 399,299, a 200 by 100 frame goes to 299,249.
  window->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
}

}  // namespace

// The binding is stored even when the control does not exist, but OnAttach is then not called. A
// control bound through DDX_Control is attached again on each UpdateData(false), so an OnAttach
// override must bear being run repeatedly.
void Control::Attach(Dialog& dialog, int id) {
  m_dialog = &dialog;
  m_id = id;
  if (HasWindow()) OnAttach();
}

bool Control::HasWindow() const { return m_dialog && ItemWidgetOf(*m_dialog, m_id); }

void DDX_Text(DataExchange& dx, int id, std::string& value) {
  if (dx.saveAndValidate) {
    // Without this test a missing control would read as an empty string and wipe the member.
    if (dx.dialog.HasItem(id)) value = dx.dialog.GetDlgItemText(id);
  } else {
    dx.dialog.SetDlgItemText(id, value);
  }
}

void DDX_Check(DataExchange& dx, int id, int& value) {
  if (dx.saveAndValidate) {
    value = dx.dialog.IsDlgButtonChecked(id);
  } else {
    dx.dialog.CheckDlgButton(id, value);
  }
}

void DDX_Control(DataExchange& dx, int id, Control& control) {
  if (!dx.saveAndValidate) control.Attach(dx.dialog, id);
}

Dialog::Dialog(const DialogTemplate& dialogTemplate, Dialog* parent)
    : m_template(dialogTemplate), m_parent(parent), m_window(std::make_unique<detail::WindowHandle>()) {}

// Any derived part is already gone here, so a handler called during the widget's teardown would
// reach just the base versions; that is why ForgetDialog comes before the delete.
Dialog::~Dialog() {
  m_menu.reset();
  if (detail::DialogWidget* widget = m_window->widget) {
    widget->ForgetDialog();
    delete widget;
  }
}

// Refuses a second window while one exists. A WS_CHILD template goes into the parent's client area
// and fails without a parent window; other dialogs are owned by the parent's top-level window, or
// by none. Clearing m_bEnded lets the same object be run again.
bool Dialog::CreateWindow(Dialog* parent) {
  if (HasWindow()) return false;
  m_parent = parent;
  const bool child = m_template.style & WS_CHILD;
  QWidget* parentWidget = nullptr;
  if (parent && parent->HasWindow()) parentWidget = child ? ClientWidgetOf(*parent) : DialogWidgetOf(*parent)->window();
  if (child && !parentWidget) return false;
  m_window->widget = new detail::DialogWidget(*this, parentWidget);
  m_bEnded = false;
  return true;
}

int Dialog::DoModal() {
  if (!CreateWindow(m_parent)) return -1;
  // Guarded by a QPointer because handlers running inside the dispatch or the loop may destroy the
  // window; the raw pointer could then dangle.
  const QPointer<detail::DialogWidget> widget = m_window->widget.data();
  bool focusFirst = true;
  widget->Dispatch([&](Dialog& d) { focusFirst = d.OnInitDialog(); });
  // OnInitDialog may already have called EndDialog, in which case the window is never shown and
  // the result given there is returned.
  if (!m_bEnded && !IsQuitPosted() && HasWindow()) {
    // Modality has to be set before show, as Qt does not apply a change to a window already
    // visible.
    widget->setWindowModality(Qt::ApplicationModal);
    Centre(widget);
    widget->show();
    widget->activateWindow();
    if (focusFirst) FocusFirstControl();
    detail::ModalLoop loop;
    // Lets EndDialog and DestroyWindow stop the loop. The loop is a local object, so the pointer
    // is cleared below if the widget has outlived the run.
    widget->modalLoop = &loop;
    loop.Run();
    if (widget) widget->modalLoop = nullptr;
  }
  // When the loop stops without EndDialog, through a quit or DestroyWindow, m_bEnded is still
  // false and the answer is -1.
  const int result = m_bEnded ? m_nResult : -1;
  detail::Guard([this] { DestroyWindow(); });
  return result;
}

bool Dialog::Create(Dialog* parent) {
  if (!CreateWindow(parent)) return false;
  detail::DialogWidget* widget = m_window->widget;
  bool focusFirst = true;
  widget->Dispatch([&](Dialog& d) { focusFirst = d.OnInitDialog(); });
  // HasWindow comes first: if OnInitDialog destroyed the window, the raw pointer must not be
  // touched. A child dialog fails isWindow and stays hidden until ShowWindow.
  if (HasWindow() && widget->isWindow() && (m_template.style & WS_VISIBLE)) {
    Centre(widget);
    widget->show();
    if (focusFirst) FocusFirstControl();
  }
  return HasWindow();
}

// The result is recorded before the window is looked up, so it counts even without one. The window
// is merely hidden here; DoModal destroys it after its loop returns, while a modeless dialog keeps
// it until DestroyWindow.
void Dialog::EndDialog(int result) {
  m_nResult = result;
  m_bEnded = true;
  detail::DialogWidget* widget = m_window->widget;
  if (!widget) return;
  if (widget->modalLoop) widget->modalLoop->End();
  widget->hide();
}

void Dialog::DestroyWindow() {
  detail::DialogWidget* widget = m_window->widget;
  if (!widget) return;
  // Emptied first, so HasWindow is false at once and a nested call returns early.
  m_window->widget = nullptr;
  m_menu.reset();
  widget->ForgetDialog();
  if (widget->modalLoop) widget->modalLoop->End();
  // A window whose handler is still running is deleted once that handler has returned.
  if (widget->IsDispatching()) {
    widget->hide();
    widget->deleteLater();
  } else {
    delete widget;
  }
}

bool Dialog::HasWindow() const { return m_window->widget; }

// Without a window the members keep their values, since DoDataExchange is not called.
void Dialog::UpdateData(bool saveAndValidate) {
  if (!HasWindow()) return;
  DataExchange dx{*this, saveAndValidate};
  DoDataExchange(dx);
}

void Dialog::FocusFirstControl() {
  for (const auto& [id, widget] : m_window->widget->Items()) {
    // isVisibleTo asks whether the control would show once the dialog does, so controls hidden
    // themselves are skipped without depending on the dialog being on screen.
    if (widget && (widget->focusPolicy() & Qt::TabFocus) && widget->isVisibleTo(m_window->widget) &&
        widget->isEnabled()) {
      widget->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

bool Dialog::HasItem(int id) const { return ItemWidgetOf(*this, id); }

bool Dialog::SetDlgItemText(int id, const std::string& text) {
  QWidget* item = ItemWidgetOf(*this, id);
  return item && detail::SetControlText(item, text);
}

std::string Dialog::GetDlgItemText(int id) const {
  QWidget* item = ItemWidgetOf(*this, id);
  return item ? detail::GetControlText(item) : std::string();
}

void Dialog::CheckDlgButton(int id, int state) {
  if (QWidget* item = ItemWidgetOf(*this, id)) detail::SetControlChecked(item, state == BST_CHECKED);
}

int Dialog::IsDlgButtonChecked(int id) const {
  QWidget* item = ItemWidgetOf(*this, id);
  return item && detail::IsControlChecked(item) ? BST_CHECKED : BST_UNCHECKED;
}

void Dialog::ShowItem(int id, bool show) {
  if (QWidget* item = ItemWidgetOf(*this, id)) item->setVisible(show);
}

bool Dialog::IsItemVisible(int id) const {
  QWidget* item = ItemWidgetOf(*this, id);
  // isHidden reads the control's own state; isVisible would answer false for each control of a
  // dialog not yet shown.
  return item && !item->isHidden();
}

void Dialog::EnableItem(int id, bool enable) {
  if (QWidget* item = ItemWidgetOf(*this, id)) item->setEnabled(enable);
}

bool Dialog::IsItemEnabled(int id) const {
  QWidget* item = ItemWidgetOf(*this, id);
  // Unlike the visibility test, this also answers false while the dialog around the control is
  // disabled.
  return item && item->isEnabled();
}

void Dialog::SetItemFocus(int id) {
  if (QWidget* item = ItemWidgetOf(*this, id)) item->setFocus(Qt::OtherFocusReason);
}

int Dialog::GetFocusId() const {
  detail::DialogWidget* widget = m_window->widget;
  if (!widget) return 0;
  QWidget* focus = QApplication::focusWidget();
  // When the focus is in another window or nowhere, the control that this window remembers as its
  // focus is used instead.
  if (!focus || focus->window() != widget->window()) focus = widget->window()->focusWidget();
  return focus ? widget->IdOf(focus) : 0;
}

Rect Dialog::GetItemRect(int id) const {
  QWidget* item = ItemWidgetOf(*this, id);
  return item ? FromQRect(item->geometry()) : Rect();
}

void Dialog::MoveItem(int id, const Rect& rect) {
  if (QWidget* item = ItemWidgetOf(*this, id)) item->setGeometry(ToQRect(rect));
}

bool Dialog::SetItemFont(int id, const Font& font) {
  QWidget* item = ItemWidgetOf(*this, id);
  if (!item) return false;
  item->setFont(FontAccess::QtFont(font));
  return true;
}

bool Dialog::SetItemColors(int id, COLORREF text, COLORREF background) {
  QWidget* item = ItemWidgetOf(*this, id);
  if (!item) return false;
  // Different widgets paint their text and background from different palette roles, so the two
  // colours are written to three roles each. A label also needs autoFillBackground, or its
  // background colour would not be painted.
  QPalette palette = item->palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(role, ToQColor(text));
  }
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
    palette.setColor(role, ToQColor(background));
  }
  item->setPalette(palette);
  item->setAutoFillBackground(true);
  return true;
}

bool Dialog::SetItemPicture(int id, const Picture& picture) {
  detail::DialogWidget* widget = m_window->widget;
  // The kind is tested because text statics and animations are QLabels as well and would pass the
  // cast below.
  if (!widget || widget->KindOf(id) != ControlKind::Picture) return false;
  auto* label = qobject_cast<QLabel*>(widget->Item(id));
  if (!label) return false;
  if (picture.IsNull()) {
    label->clear();
    return true;
  }
  const QPixmap pixmap = QPixmap::fromImage(PictureAccess::Image(picture));
  label->setPixmap(pixmap);
  // resize keeps the top-left corner, so the control grows or shrinks to the right and downward.
  // An empty picture leaves the size as it was.
  label->resize(pixmap.size());
  return true;
}

void Dialog::SetWindowText(const std::string& caption) {
  if (QWidget* widget = DialogWidgetOf(*this)) widget->setWindowTitle(detail::ToQString(caption));
}

void Dialog::SetIcon(const Picture& icon) {
  if (QWidget* widget = DialogWidgetOf(*this)) widget->setWindowIcon(QPixmap::fromImage(PictureAccess::Image(icon)));
}

void Dialog::ShowWindow(bool show) {
  if (QWidget* widget = DialogWidgetOf(*this)) widget->setVisible(show);
}

bool Dialog::IsWindowVisible() const {
  QWidget* widget = DialogWidgetOf(*this);
  return widget && widget->isVisible();
}

void Dialog::EnableWindow(bool enable) {
  if (QWidget* widget = DialogWidgetOf(*this)) widget->setEnabled(enable);
}

bool Dialog::IsWindowEnabled() const {
  QWidget* widget = DialogWidgetOf(*this);
  return widget && widget->isEnabled();
}

void Dialog::SetFocus() {
  if (QWidget* widget = DialogWidgetOf(*this)) widget->setFocus(Qt::OtherFocusReason);
}

Rect Dialog::GetWindowRect() const {
  QWidget* widget = DialogWidgetOf(*this);
  if (!widget) return {};
  if (widget->isWindow()) return FromQRect(widget->frameGeometry());
  // A child has no frame, so its own rectangle is mapped to the screen.
  return FromQRect(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
}

Rect Dialog::GetClientRect() const {
  QWidget* client = ClientWidgetOf(*this);
  return client ? Rect{0, 0, client->width(), client->height()} : Rect();
}

void Dialog::MoveWindow(const Rect& rect) {
  detail::DialogWidget* widget = m_window->widget;
  if (!widget) return;
  if (!widget->isWindow()) {
    widget->setGeometry(ToQRect(rect));
    widget->LayOut();
    return;
  }
  // The frame and the menu bar are taken off to find the client size: for a rectangle of 400 by
  // 300, a frame adding 16 by 39 and a menu 20 high leave a client area of 384 by 241.
  const QSize frame = widget->frameGeometry().size() - widget->size();
  const QSize menu = widget->size() - widget->Client()->size();
  widget->move(rect.left, rect.top);
  widget->SetClientSize(QSize(rect.Width(), rect.Height()) - frame - menu);
}

Point Dialog::ClientToScreen(Point point) const {
  QWidget* client = ClientWidgetOf(*this);
  if (!client) return point;
  const QPoint global = client->mapToGlobal(QPoint(point.x, point.y));
  return {global.x(), global.y()};
}

Point Dialog::ScreenToClient(Point point) const {
  QWidget* client = ClientWidgetOf(*this);
  if (!client) return point;
  const QPoint local = client->mapFromGlobal(QPoint(point.x, point.y));
  return {local.x(), local.y()};
}

int Dialog::GetLogPixelsY() const {
  QWidget* widget = DialogWidgetOf(*this);
  return widget ? widget->logicalDpiY() : 0;
}

void Dialog::RedrawWindow() {
  if (QWidget* widget = DialogWidgetOf(*this)) widget->repaint();
}

void Dialog::SetMenu(std::unique_ptr<Menu> menu) {
  detail::DialogWidget* widget = m_window->widget;
  // Without a window the menu passed in is discarded, so SetMenu has to follow the window's
  // creation; DestroyWindow drops the menu again.
  if (!widget) return;
  m_menu = std::move(menu);
  widget->SetMenuBar(m_menu ? AttachMenuBar(*m_menu, *this) : nullptr);
}

Menu* Dialog::GetMenu() const { return m_menu.get(); }

void Dialog::SetTimer(int id, int milliseconds) {
  if (detail::DialogWidget* widget = m_window->widget) widget->SetTimer(id, milliseconds);
}

void Dialog::KillTimer(int id) {
  if (detail::DialogWidget* widget = m_window->widget) widget->KillTimer(id);
}

// An override that does not call this must call UpdateData(false) itself, or the controls stay
// unfilled and the DDX_Control members unbound.
bool Dialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void Dialog::DoDataExchange(DataExchange&) {}

// An override should pass ids it does not handle on to this, or OK and Cancel lose their effect.
bool Dialog::OnCommand(int id) {
  if (id == IDOK) {
    OnOK();
    return true;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return true;
  }
  return false;
}

void Dialog::OnOK() { EndDialog(IDOK); }

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

void Dialog::OnTimer(int) {}

void Dialog::OnClose() {
  // HasItem is needed because IsItemEnabled is also false for a missing control, and a dialog
  // without a Cancel button must still close.
  if (HasItem(IDCANCEL) && !IsItemEnabled(IDCANCEL)) return;
  // Sent as a command rather than to OnCancel directly, so an OnCommand override sees the close
  // box too.
  OnCommand(IDCANCEL);
}

void Dialog::OnMove() {}

// Each base version asks the next parent, so the request climbs until an override handles it; it
// ends as false at a dialog with no parent, or one whose parent has no window.
bool Dialog::OnHelpInfo() { return m_parent && m_parent->HasWindow() && m_parent->OnHelpInfo(); }

void Dialog::OnShowWindow(bool) {}

long Dialog::OnNotify(int, const Notification&) { return 0; }

QWidget* DialogWidgetOf(const Dialog& dialog) { return detail::WidgetOf(dialog); }

QWidget* ClientWidgetOf(const Dialog& dialog) {
  detail::DialogWidget* widget = detail::WidgetOf(dialog);
  return widget ? widget->Client() : nullptr;
}

// Null both for a dialog without a window and for an id the widget does not know; the item
// operations above rely on this single test.
QWidget* ItemWidgetOf(const Dialog& dialog, int id) {
  detail::DialogWidget* widget = detail::WidgetOf(dialog);
  return widget ? widget->Item(id) : nullptr;
}

}  // namespace ui
