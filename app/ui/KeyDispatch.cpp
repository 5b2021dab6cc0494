/*
 * Turns Qt key presses into key messages and lets the dialogs around the focused control answer
 * them before the control does. The event filter takes a press only at the widget that holds the
 * focus, collects the enclosing dialog widgets from the inside out and stops at the first one
 * whose PreTranslateMessage consumes it. The standard PreTranslateMessage moves the focus on Tab
 * within its own window, but sends Enter and Escape to the outermost of nested child dialogs. A
 * press that nobody consumes goes on to the control, except F1, which becomes a help request to
 * the innermost dialog.
 */
#include "app/ui/KeyDispatch.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <vector>

#include "app/ui/DialogWidget.h"

namespace ui {

namespace detail {

namespace {

// The key of a US keyboard that types the character, shifted or not.
int PunctuationKey(int qtKey) {
  // Qt names a key by the character it typed, so both characters of one key must lead to the same
  // code: '%' gives '5', as the unshifted key does. 0 stands for a key without a code here.
  switch (qtKey) {
    case Qt::Key_Semicolon: case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Equal: case Qt::Key_Plus: return VK_OEM_PLUS;
    case Qt::Key_Comma: case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Minus: case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Period: case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Slash: case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_QuoteLeft: case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash: case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BracketRight: case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Apostrophe: case Qt::Key_QuoteDbl: return VK_OEM_7;
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    default: return 0;
  }
}

// Qt's codes for digits and capital letters are their ASCII values and pass through unchanged.
// Function keys keep their distance from F1, so Key_F5 becomes VK_F1 + 4.
int VirtualKey(int qtKey) {
  if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)) return qtKey;
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return VK_F1 + (qtKey - Qt::Key_F1);
  switch (qtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return: case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return PunctuationKey(qtKey);
  }
}

KeyMessage ToKeyMessage(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers();
  // Qt reports Shift+Tab as Key_Backtab, which VirtualKey folds into VK_TAB; the shift flag is
  // then all that tells backward from forward.
  return {VirtualKey(event.key()), modifiers.testFlag(Qt::ShiftModifier) || event.key() == Qt::Key_Backtab,
          modifiers.testFlag(Qt::ControlModifier)};
}

// Alt, Alt with a key and F10 are the system's keys (the menu's), not key-down messages of the dialogs.
bool IsSystemKey(const QKeyEvent& event) {
  return event.modifiers().testFlag(Qt::AltModifier) || event.key() == Qt::Key_Alt || event.key() == Qt::Key_F10;
}

QWidget* FocusWidgetOf(const DialogWidget& window) {
  QWidget* focus = QApplication::focusWidget();
  if (focus && focus->window() == window.window()) return focus;
  // When the focus is in another window or nowhere, the window's own remembered focus widget
  // stands in; it may be null.
  return window.window()->focusWidget();
}

// Enter: the focused push button, else the default command of dialog.
bool PressDefault(Dialog& dialog, const DialogWidget& window) {
  QWidget* focus = FocusWidgetOf(window);
  // Returning false leaves Enter unconsumed, so a writable multi-line editor still gets its line
  // break.
  if (auto* edit = qobject_cast<QPlainTextEdit*>(focus); edit && !edit->isReadOnly()) return false;
  if (auto* button = qobject_cast<QPushButton*>(focus); button && DialogWidgetAround(button)) {
    // A disabled button swallows Enter; the default command does not run in its place.
    if (button->isEnabled()) button->click();
    return true;
  }
  int id = IDOK;
  for (const ControlTemplate& control : dialog.GetTemplate().controls) {
    // The last default button in the template wins; without one the command is IDOK.
    if (control.kind == ControlKind::DefPushButton) id = control.id;
  }
  // The command also goes out when the dialog has no such item; only an item that exists and is
  // disabled holds it back.
  if (!dialog.HasItem(id) || dialog.IsItemEnabled(id)) dialog.OnCommand(id);
  return true;
}

}  // namespace

bool KeyDispatch::eventFilter(QObject* receiver, QEvent* event) {
  if (event->type() != QEvent::KeyPress || !receiver->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(receiver);
  // A key the focused control leaves is offered to its parents again: the hook has seen it already.
  QWidget* focus = QApplication::focusWidget();
  if (!focus || focus->window() != widget->window()) focus = widget->window()->focusWidget();
  // With no focus widget at all, the window itself is the one receiver that counts.
  if (widget != (focus ? focus : widget->window())) return false;
  if (qobject_cast<QMenuBar*>(widget) || IsSystemKey(*static_cast<QKeyEvent*>(event))) return false;
  // A handler may destroy dialogs further along the chain, so each is held by a pointer that turns
  // null and is tested before use.
  std::vector<QPointer<DialogWidget>> chain;
  // The walk ends at the window, so the dialog that owns a popup is not asked.
  for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    if (auto* dialog = dynamic_cast<DialogWidget*>(w)) chain.emplace_back(dialog);
  }
  if (chain.empty()) return false;
  const KeyMessage message = ToKeyMessage(*static_cast<QKeyEvent*>(event));
  for (const QPointer<DialogWidget>& dialog : chain) {
    bool consumed = false;
    if (dialog) dialog->Dispatch([&](Dialog& d) { consumed = d.PreTranslateMessage(message); });
    if (consumed) return true;
  }
  if (message.key == VK_F1 && chain.front()) {
    chain.front()->Dispatch([](Dialog& d) { d.OnHelpInfo(); });
    return true;
  }
  return false;
}

}  // namespace detail

bool Dialog::PreTranslateMessage(const KeyMessage& message) {
  detail::DialogWidget* window = detail::WidgetOf(*this);
  if (!window || message.control) return false;
  // A child dialog is a part of its parent: Enter and Escape ask the outermost dialog for its commands.
  Dialog* outermost = this;
  while ((outermost->GetTemplate().style & WS_CHILD) && outermost->GetParent()) outermost = outermost->GetParent();
  switch (message.key) {
    case VK_TAB:
      window->MoveFocus(!message.shift);
      return true;
    case VK_RETURN:
      // The focused button is looked for in this dialog's window, while the default command comes
      // from the outermost dialog.
      return detail::PressDefault(*outermost, *window);
    case VK_ESCAPE:
      outermost->OnCommand(IDCANCEL);
      return true;
    default:
      return false;
  }
}

}  // namespace ui
